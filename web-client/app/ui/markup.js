// Builds markup so that text stays text. Names and notices come from other computers, and this page
// can type on one, so `html` escapes every value and nothing else can put markup in the document.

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

/** Whether escaping makes text harmless at the end of `template`: content, or a plain attribute. */
function takesText(template) {
  const openTag = /<[^<>]*$/.exec(template)?.[0];
  if (openTag === undefined) return true;
  const attribute = /([\w-]+)="[^"]*$/.exec(openTag)?.[1];
  return attribute !== undefined && !/^(style|srcdoc|on\w+)$/i.test(attribute);
}

function render(value, templateSoFar) {
  if (value instanceof Markup) return Markup.sourceOf(value);
  if (Array.isArray(value)) return value.map((item) => render(item, templateSoFar)).join("");
  if (value === false || value == null) return "";
  if (!takesText(templateSoFar)) throw new TypeError("text cannot be escaped at this place");
  return esc(value);
}

/**
 * The tag for markup templates. A value is other markup, a list of values, nothing (false, null or
 * undefined, so that `condition && html`…`` works), or else text.
 */
export function html([first, ...rest], ...values) {
  let template = first;
  let source = first;
  values.forEach((value, index) => {
    source += render(value, template) + rest[index];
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
