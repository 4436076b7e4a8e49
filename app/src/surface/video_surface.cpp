#include "app/src/surface/video_surface.h"

#include <variant>

#include "app/src/surface/frame_slot.h"
#include "app/src/surface/image_painter.h"
#include "app/src/surface/latency.h"
#include "app/src/surface/painter.h"
#include "app/src/surface/picture_changes.h"
#include "base/src/log.h"
#include "host/src/shared/gtk.h"

namespace dorvik::app {
namespace {

const Logger kLog("dorvik_app::surface");

GlibObject<GtkWidget> make_area(Presentation presentation) {
  if (presentation == Presentation::InMemory) {
    auto area = shared::retain(gtk_drawing_area_new());
    gtk_widget_set_hexpand(area.get(), true);
    gtk_widget_set_vexpand(area.get(), true);
    return area;
  }
  auto area = shared::retain(gtk_gl_area_new());
  gtk_gl_area_set_required_version(GTK_GL_AREA(area.get()), 3, 2);
  // Each draw renders, which is the only way to have a part of the area rendered: the render draws
  // only what is out of date in the area's buffer, and nothing when only the page changed.
  gtk_gl_area_set_auto_render(GTK_GL_AREA(area.get()), true);
  gtk_widget_set_hexpand(area.get(), true);
  gtk_widget_set_vexpand(area.get(), true);
  return area;
}

void put_under(GtkWidget* area, GtkWidget* web_view, GtkBox* box) {
  const auto kept_while_moving = shared::retain(web_view);
  gtk_container_remove(GTK_CONTAINER(box), web_view);
  GtkWidget* overlay = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(overlay), area);
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay), web_view);
  gtk_box_pack_start(box, overlay, true, true, 0);
  gtk_widget_show_all(overlay);
}

}  // namespace

/// The widgets and the slot may outlive it, so their callbacks hold it weakly.
class VideoSurface::RenderState : public std::enable_shared_from_this<RenderState> {
 public:
  RenderState(Presentation presentation, std::optional<Duration> timed_run, SurfaceEvents events)
      : events_(std::move(events)), area_(make_area(presentation)), sampler_(timed_run) {}

  void start(GtkBox* box, GtkWidget* web_view) {
    if (GTK_IS_GL_AREA(area_.get())) {
      listen_to_gl_area();
    } else {
      painter_ = ImagePainter();
      shared::on_signal(area_.get(), "draw",
                        [weak = weak_from_this()](GtkWidget*, cairo_t* canvas) {
                          if (const auto self = weak.lock()) return self->on_draw(canvas);
                          return false;
                        });
    }
    put_under(area_.get(), web_view, box);
    await_picture();
  }

  const std::shared_ptr<FrameSlot>& slot() const { return slot_; }

  void set_video_rect(const VideoRect& rect) {
    rect_ = rect;
    queue_render();
  }

  void clear_video() {
    slot_->clear();
    next_.reset();
    changes_.forget();
    announced_.reset();
    unpresented_.reset();
    rect_.reset();
    std::visit(
        [](auto& painter) {
          if constexpr (requires { painter.forget_picture(); }) painter.forget_picture();
        },
        painter_);
    queue_render();
  }

 private:
  struct NotSetUp {};
  struct Failed {};

  struct Announcement {
    PictureSize size;
    std::uint64_t display_choice = 0;
    bool operator==(const Announcement&) const = default;
  };

  void queue_render() {
    render_whole_ = true;
    gtk_widget_queue_draw(area_.get());
  }

  /// Only the rows of the window that a change in those rows of the next picture reaches.
  void queue_render(Span picture_rows) {
    // A picture that changes nothing still counts as presented once it is painted.
    if (picture_rows.length <= 0) picture_rows = {0, 2};
    const Span rows = canvas_rows_reached(next_->picture.size(), picture_rows);
    // In the widget's own pixels, rounded outwards.
    const int scale = canvas().scale;
    const std::int64_t from = rows.from / scale;
    const std::int64_t to = (rows.from + rows.length + scale - 1) / scale;
    if (to <= from) return;
    gtk_widget_queue_draw_area(area_.get(), 0, static_cast<int>(from),
                               gtk_widget_get_allocated_width(area_.get()),
                               static_cast<int>(to - from));
  }

  /// The rows of the canvas, from its top, that a change in those rows of a picture reaches.
  Span canvas_rows_reached(PictureSize size, Span picture_rows) const {
    const Canvas canvas = this->canvas();
    return reached_canvas_rows(size, fit_picture(size, rect_, canvas), canvas, picture_rows);
  }

  void listen_to_gl_area() {
    shared::on_signal(area_.get(), "render", [weak = weak_from_this()](GtkGLArea*, GdkGLContext*) {
      if (const auto self = weak.lock()) self->on_gl_render();
      return true;
    });
    // Just before the render, once the area has new buffers, which hold nothing yet: when it is
    // realised, at each allocation, even of the same size, and at a new scale.
    shared::on_signal(area_.get(), "resize", [weak = weak_from_this()](GtkGLArea*, int, int) {
      if (const auto self = weak.lock()) self->render_whole_ = true;
    });
    // Without a context there is no render from which to say so.
    shared::on_signal(area_.get(), "realize", [](GtkGLArea* area) {
      if (const GError* error = gtk_gl_area_get_error(area)) {
        kLog.warn("no picture: {}", error->message);
      }
    });
  }

  /// Without a compositor, GTK's frame clock is a timer that knows nothing of the monitor: waiting
  /// for it would only make the picture up to a frame older. Input still goes first.
  void hasten_paint() {
    if (gdk_screen_is_composited(gtk_widget_get_screen(area_.get()))) return;
    const auto paint = [weak = weak_from_this()] {
      const auto self = weak.lock();
      if (!self || !gtk_widget_is_drawable(self->area_.get())) return;
      G_GNUC_BEGIN_IGNORE_DEPRECATIONS
      gdk_window_process_updates(gtk_widget_get_window(self->area_.get()), true);
      G_GNUC_END_IGNORE_DEPRECATIONS
      self->on_after_paint();
    };
    post_to_main(paint, GDK_PRIORITY_REDRAW);
  }

  void await_picture() {
    const auto take = [weak = weak_from_this()] {
      const auto self = weak.lock();
      if (!self) return;
      if (auto picture = self->slot_->take_picture()) self->queue_video_render(std::move(*picture));
      self->await_picture();
    };
    slot_->wakeup().on_next([take] { post_to_main(take); });
  }

  /// Announces from here, not from the render, which a minimised window never gets to.
  void queue_video_render(DecodedPicture decoded) {
    const Announcement announcement{decoded.picture.size(), decoded.display_choice};
    sampler_.record_skipped(decoded.dropped + (next_ ? 1 : 0));
    const bool same_size = changes_.last_size() == decoded.picture.size();
    const Span changed = changes_.compare(decoded.picture);
    // As a keyframe does: it redraws everything, the bars with it.
    const bool changes_all = changed == Span{0, decoded.picture.frame->height};
    next_changed_ = next_ ? joined(next_changed_, changed) : changed;
    next_ = std::move(decoded);
    if (same_size && !changes_all) {
      queue_render(changed);
    } else {
      queue_render();
    }
    hasten_paint();
    if (std::exchange(announced_, announcement) != announcement) events_.picture(announcement.size);
  }

  void on_gl_render() {
    if (std::holds_alternative<NotSetUp>(painter_)) set_up();
    auto* painter = std::get_if<Painter>(&painter_);
    if (!painter) return;
    const Span rows = take_out_of_date_rows();
    if (take_next(*painter) && rows.length > 0) painter->draw(canvas(), rect_, rows);
  }

  /// The canvas's rows that the GL area's buffer holds out of date, until they are drawn.
  Span take_out_of_date_rows() {
    if (std::exchange(render_whole_, false)) return {0, canvas().height};
    if (!next_) return {};
    return canvas_rows_reached(next_->picture.size(), next_changed_);
  }

  bool on_draw(cairo_t* canvas) {
    hook_after_paint();
    auto* painter = std::get_if<ImagePainter>(&painter_);
    if (!painter || !take_next(*painter)) return false;
    painter->draw(canvas, this->canvas(), rect_);
    return true;
  }

  /// Makes the next picture, if any, the one to draw. False when the painter had to give up.
  bool take_next(auto& painter) {
    auto next = std::exchange(next_, std::nullopt);
    if (!next) return true;
    if (const auto uploaded = painter.upload(std::move(next->picture), next_changed_); !uploaded) {
      give_up(uploaded.error());
      return false;
    }
    unpresented_ = {next->frame_time_us, next->handed_over_us, now_unix_micros()};
    return true;
  }

  Canvas canvas() const {
    const int scale = gtk_widget_get_scale_factor(area_.get());
    return {.width = gtk_widget_get_allocated_width(area_.get()) * scale,
            .height = gtk_widget_get_allocated_height(area_.get()) * scale,
            .scale = scale};
  }

  void set_up() {
    hook_after_paint();
    const auto painter = Painter::create();
    if (!painter) return give_up(painter.error());
    kLog.info("GL surface");
    painter_ = *painter;
  }

  void hook_after_paint() {
    if (std::exchange(is_after_paint_hooked_, true)) return;
    shared::on_signal(gtk_widget_get_frame_clock(area_.get()), "after-paint",
                      [weak = weak_from_this()](GdkFrameClock*) {
                        if (const auto self = weak.lock()) self->on_after_paint();
                      });
  }

  void give_up(const Error& error) {
    kLog.warn("no picture: {}", error);
    painter_ = Failed{};
  }

  void on_after_paint() {
    if (const auto stamps = std::exchange(unpresented_, std::nullopt)) {
      const std::uint64_t now = now_unix_micros();
      kLog.debug("presented", field("since_frame_us", now - stamps->frame_time),
                 field("since_decoded_us", now - stamps->handed_over));
      sampler_.record_presentation(*stamps, now);
    }
  }

  void check_timed_run() {
    if (sampler_.report_latency_second()) events_.quit();
  }

  SurfaceEvents events_;
  /// A GL area, or a drawing area for `Presentation::InMemory`.
  GlibObject<GtkWidget> area_;
  /// Which of the two painters it is tells the presentation.
  std::variant<NotSetUp, Painter, ImagePainter, Failed> painter_;
  bool is_after_paint_hooked_ = false;
  std::optional<VideoRect> rect_;
  /// Whether the next render draws all of the GL area's buffer, and not only the rows that the next
  /// picture changes.
  bool render_whole_ = true;

  std::shared_ptr<FrameSlot> slot_ = std::make_shared<FrameSlot>();
  /// Taken from the slot, and waiting for the render.
  std::optional<DecodedPicture> next_;
  /// The rows in which the next picture differs from the one that the painter has.
  Span next_changed_;
  PictureChanges changes_;
  std::optional<Announcement> announced_;

  /// Of the picture that has been rendered, until the frame it is in has been painted.
  std::optional<PictureStamps> unpresented_;
  LatencySampler sampler_;
  shared::MainTimer report_timer_{1s, [this] { check_timed_run(); }};
};

VideoSurface::VideoSurface(GtkBox* box, GtkWidget* web_view, Presentation presentation,
                           std::optional<Duration> timed_run, SurfaceEvents events)
    : state_(std::make_shared<RenderState>(presentation, timed_run, std::move(events))) {
  state_->start(box, web_view);
}

VideoSurface::~VideoSurface() = default;

std::shared_ptr<FrameSlot> VideoSurface::frame_slot() const { return state_->slot(); }

void VideoSurface::set_video_rect(const VideoRect& rect) { state_->set_video_rect(rect); }

void VideoSurface::clear_video() { state_->clear_video(); }

}  // namespace dorvik::app
