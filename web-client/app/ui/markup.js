// Builds markup so that text stays text. Names and notices come from other computers, and this page
// can type on one, so `html` escapes every value, refuses one where escaping is not enough, and
// nothing else can put markup in the document.

class Markup {
  #source;

  constructor(source) {
    this.#source = source;
  }

  /** Throws for anything that `html` did not make. */
  static sourceOf(markup) {
    return markup.#source;
  }

  toString() {
    return this.#source;
  }
}

export function esc(text) {
  return String(text ?? "").replace(/[&<>"']/g, (character) => `&#${character.charCodeAt(0)};`);
}

/** What a place in a template takes: other markup, and which text. */
const ESCAPED = { takesMarkup: true, takesText: () => true };
const ONLY_MARKUP = { takesMarkup: true, takesText: () => false };
const NOTHING = { takesMarkup: false, takesText: () => false };

function absoluteURL(text) {
  try {
    return new URL(text);
  } catch {
    return null;
  }
}

const isWebPage = (url) => url?.protocol === "https:";
const isPicture = (url) =>
  isWebPage(url) || (url?.protocol === "data:" && /^image\//i.test(url.pathname));

/** Attributes whose value is a URL, which escaping does not keep from running script. */
const URL_ATTRIBUTES = new Set([
  "href", "xlink:href", "src", "srcset", "poster", "action", "formaction", "data", "cite",
  "background", "ping", "manifest", "codebase", "archive", "classid", "longdesc", "usemap", "icon",
  "lowsrc", "dynsrc", "profile",
]);

/** The URL attributes that may be given as text, and what each may lead to. */
const URL_PLACES = new Map([
  ["a href", isWebPage], ["area href", isWebPage], ["img src", isPicture],
]);

/** Elements that load or run what their attributes say. */
const LOADERS = new Set([
  "script", "style", "iframe", "frame", "object", "embed", "base", "link", "meta", "set", "animate",
]);

/** Elements whose content is script or CSS, where escaping changes nothing. */
const CODE = new Set(["script", "style"]);

/** Past text, comments and declarations to the next tag, giving its slash and its name. */
const NEXT_TAG = /[^]*?(?:<!--[^]*?-->|<[!?][^>]*>|<\/(?![a-z])[^>]*>|<(\/?)([a-z][^\s/>]*))/iy;

function attributePlace(tag, attribute, before) {
  if (LOADERS.has(tag)) return NOTHING;
  if (/^(style|srcdoc|on\w+)$/.test(attribute)) return NOTHING;
  if (!URL_ATTRIBUTES.has(attribute)) return ESCAPED;
  const leadsSafely = URL_PLACES.get(`${tag} ${attribute}`);
  // Text after the start of a URL could complete its scheme.
  if (!leadsSafely || before !== "") return NOTHING;
  return { takesMarkup: false, takesText: (text) => leadsSafely(absoluteURL(text)) };
}

/**
 * Reads `template` as the browser reads markup and says what its end takes. Escaping makes text
 * harmless in content and in a double-quoted attribute, unless that attribute is code or a URL.
 */
function placeAt(template) {
  let at = 0;
  const read = (pattern) => {
    pattern.lastIndex = at;
    const match = pattern.exec(template);
    if (match) at = pattern.lastIndex;
    return match;
  };
  const atEnd = () => at === template.length;

  for (let tag; (tag = read(NEXT_TAG));) {
    if (tag[2] === undefined) continue;
    const [closing, name] = [tag[1] === "/", tag[2].toLowerCase()];
    for (;;) {
      read(/[\s/]*/y);
      if (atEnd()) return ONLY_MARKUP;
      if (read(/>/y)) break;
      const attribute = read(/[^\s/>][^\s/>=]*/y)[0].toLowerCase();
      if (!read(/\s*=\s*/y)) continue;
      const quoted = read(/"([^"]*)("?)/y);
      if (quoted && !quoted[2]) return attributePlace(name, attribute, quoted[1]);
      if (!quoted) read(/'[^']*'?|[^\s>]*/y);
      if (atEnd()) return ONLY_MARKUP;
    }
    if (!closing && CODE.has(name) && !read(new RegExp(`[^]*?(?=</${name}[\\s/>])`, "iy"))) {
      return NOTHING;
    }
  }
  // Text right after "<" would be read as a tag.
  return /<[!?/]?$/.test(template) ? ONLY_MARKUP : ESCAPED;
}

function render(value, place) {
  if (Array.isArray(value)) return value.map((item) => render(item, place)).join("");
  if (value === false || value == null) return "";
  if (value instanceof Markup) {
    if (!place.takesMarkup) throw new TypeError("markup cannot go at this place");
    return Markup.sourceOf(value);
  }
  if (!place.takesText(String(value))) throw new TypeError("text cannot be escaped at this place");
  return esc(value);
}

/**
 * The tag for markup templates. A value is other markup, a list of values, nothing (false, null or
 * undefined, so that `condition && html`…`` works), or else text. Text throws where the browser
 * could take it for code: in a tag, in script or CSS, or as a URL to other than a page or picture.
 */
export function html([first, ...rest], ...values) {
  let template = first;
  let source = first;
  values.forEach((value, index) => {
    source += render(value, placeAt(template)) + rest[index];
    template += rest[index];
  });
  return new Markup(source);
}

/** The first element of the markup. */
export function el(markup) {
  const template = document.createElement("template");
  template.innerHTML = Markup.sourceOf(markup).trim();
  return document.adoptNode(template.content.firstElementChild);
}

const filledWith = new WeakMap();

/** Sets an element's content. The same content again costs nothing and disturbs nothing. */
export function fill(element, markup) {
  const source = Markup.sourceOf(markup);
  if (filledWith.get(element) === source) return;
  filledWith.set(element, source);
  element.innerHTML = source;
}

/** Sets those that differ: even the same value again would wake the page's renderer. */
export function setAttributes(element, attributes) {
  for (const [name, value] of Object.entries(attributes)) {
    if (element.getAttribute(name) !== value) element.setAttribute(name, value);
  }
}

/** Calls `handlers[name](control)` for a click on a control with data-action="name" in `root`. */
export function onActions(root, handlers) {
  root.addEventListener("click", (event) => {
    const control = event.target.closest("[data-action]");
    if (control) handlers[control.dataset.action]?.(control);
  });
}
