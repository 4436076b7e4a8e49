#include "app/src/window/web_view.h"

#include <utility>

#include <webkit2/webkit2.h>

#include "app/src/page/assets.h"
#include "app/src/page/policy.h"
#include "app/src/window/see_through.h"
#include "base/src/log.h"
#include "host/src/shared/gtk.h"

namespace dorvik::app {
namespace {

using shared::on_signal;

const Logger kLog("dorvik_app::app");

/// The page's answer to a notice is of no interest, but its failure is.
void report_failed_post(GObject* view, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  const GlibObject<JSCValue> answer(
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error));
  const Handle<GError, g_error_free> owned(error);
  if (owned) kLog.warn("posting to the page: {}", owned->message);
}

std::string url_of(WebKitWebView* view) {
  const char* url = webkit_web_view_get_uri(view);
  return url ? url : "";
}

void serve_custom_scheme(WebKitURISchemeRequest* request, gpointer) {
  constexpr guint kNotFound = 404;
  const auto asset = serve_page_path(webkit_uri_scheme_request_get_uri(request));
  const std::string_view body = asset ? asset->contents : "";
  const auto size = static_cast<gssize>(body.size());
  const GlibObject<GInputStream> stream(
      g_memory_input_stream_new_from_data(body.data(), size, nullptr));
  const GlibObject<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), size));
  if (asset) {
    const std::string type(asset->content_type);
    webkit_uri_scheme_response_set_content_type(response.get(), type.c_str());
  } else {
    webkit_uri_scheme_response_set_status(response.get(), kNotFound, nullptr);
  }
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

GlibObject<WebKitWebContext> make_context(const Path& data_dir) {
  const GlibObject<WebKitWebsiteDataManager> data(webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", data_dir.c_str(), nullptr));
  GlibObject<WebKitWebContext> context(
      webkit_web_context_new_with_website_data_manager(data.get()));
  // One page, served from memory: there is nothing to cache.
  webkit_web_context_set_cache_model(context.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_web_context_register_uri_scheme(context.get(), kPageScheme, serve_custom_scheme, nullptr,
                                         nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(
      webkit_web_context_get_security_manager(context.get()), kPageScheme);
  return context;
}

void add_start_up_scripts(WebKitWebView* view, const std::vector<std::string>& sources) {
  for (const auto& source : sources) {
    const Handle<WebKitUserScript, webkit_user_script_unref> script(
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view),
                                           script.get());
  }
}

void open_message_channel(WebKitWebView* view, const EventProxy& proxy) {
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
  on_signal(
      manager, "script-message-received",
      [view, proxy](WebKitUserContentManager*, WebKitJavascriptResult* message) {
        const GlibText text(jsc_value_to_string(webkit_javascript_result_get_js_value(message)));
        accept_page_message(proxy, url_of(view), text ? text.get() : "");
      });
  webkit_user_content_manager_register_script_message_handler(manager, kPageChannel);
}

std::string target_of(WebKitPolicyDecision* decision) {
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  return webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
}

void keep_to_own_page(WebKitWebView* view, const EventProxy& proxy) {
  on_signal(view, "decide-policy",
            [proxy](WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
              if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return false;
              if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
                open_external_link(target_of(decision));
                webkit_policy_decision_ignore(decision);
              } else if (allow_navigation(proxy, target_of(decision))) {
                webkit_policy_decision_use(decision);
              } else {
                webkit_policy_decision_ignore(decision);
              }
              return true;
            });
  // A script's `window.open` asks for its window without a policy decision.
  on_signal(view, "create", [](WebKitWebView*, WebKitNavigationAction* action) -> GtkWidget* {
    open_external_link(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
    return nullptr;
  });
  // A browser's menu of Back and Reload has no place here; a text field's does.
  on_signal(view, "context-menu",
            [](WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult* hit) {
              return !webkit_hit_test_result_context_is_editable(hit);
            });
}

/// WebKit would open a file that is dropped on it.
void block_file_drop(WebKitWebView* view) { gtk_drag_dest_unset(GTK_WIDGET(view)); }

}  // namespace

WebView::WebView(const WebViewSetup& setup, EventProxy proxy)
    : widget_(
          shared::retain(webkit_web_view_new_with_context(make_context(setup.data_dir).get()))) {
  WebKitWebView* view = WEBKIT_WEB_VIEW(widget());
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  constexpr auto kWithoutGl = WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
  if (setup.rendering == RenderingMode::Software) {
    webkit_settings_set_hardware_acceleration_policy(settings, kWithoutGl);
  }
  // WebKit also gives up GL of its own accord, with drivers that it does not trust.
  if (webkit_settings_get_hardware_acceleration_policy(settings) == kWithoutGl) {
    painter_ = std::make_unique<SeeThroughPainter>(view);
  }
  // The picture lies underneath, and shows wherever the page paints nothing.
  constexpr GdkRGBA kTransparent{};
  webkit_web_view_set_background_color(view, &kTransparent);

  add_start_up_scripts(view, setup.start_up_scripts);
  open_message_channel(view, proxy);
  keep_to_own_page(view, proxy);
  block_file_drop(view);
  follow_loading(setup.started);
  webkit_web_view_load_uri(view, setup.start_url.c_str());
}

WebView::~WebView() = default;

void WebView::set_see_through(bool see_through) {
  if (painter_) painter_->set_wanted(see_through);
}

void WebView::post_to_page(const PageNotice& notice) {
  if (!has_document_) {
    held_.push_back(notice);
    return;
  }
  const std::string script = fmt::format("window.dorvik?.receive({})", notice.json);
  webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(widget()), script.data(), std::ssize(script),
                                      nullptr, nullptr, nullptr, report_failed_post, nullptr);
}

void WebView::follow_loading(Instant started) {
  on_signal(widget(), "load-changed", [this, started](WebKitWebView* view, WebKitLoadEvent event) {
    is_loaded_ = event == WEBKIT_LOAD_FINISHED;
    if (is_loaded_) {
      kLog.info("loaded {}", url_of(view), field("ms", (Clock::now() - started) / 1ms));
    } else if (event == WEBKIT_LOAD_COMMITTED) {
      has_document_ = true;
      for (const auto& notice : std::exchange(held_, {})) post_to_page(notice);
    }
  });
  // Reloading also ends a session, whose keys a dead page could never release. A page that dies
  // while it loads would only do so again.
  on_signal(widget(), "web-process-terminated",
            [this](WebKitWebView* view, WebKitWebProcessTerminationReason) {
              kLog.warn("the page's process has ended");
              if (std::exchange(is_loaded_, false)) webkit_web_view_reload(view);
            });
}

}  // namespace dorvik::app
