// Stands in for the web view around the modules that hold logic, and for the program behind it.
// Import it ahead of any module of the client: they read the page's globals as they load.

/** What the page has posted to the program, oldest first. */
export const posted = [];
export const rootClasses = new Set();
export const video = { box: { left: 0, top: 0, width: 1180, height: 820 } };

const stored = new Map();

const globals = {
  window: Object.assign(new EventTarget(), {
    dorvikLinux: true,
    dorvikSiteHost: "tessary.example",
    ipc: { postMessage: (text) => posted.push(JSON.parse(text)) },
  }),
  document: {
    documentElement: {
      classList: {
        add: (name) => rootClasses.add(name),
        remove: (name) => rootClasses.delete(name),
      },
    },
    querySelector: () => ({ getBoundingClientRect: () => video.box }),
  },
  location: { search: "?version=0.1.4" },
  navigator: { languages: ["en-GB"] },
  localStorage: {
    getItem: (key) => stored.get(key) ?? null,
    setItem: (key, value) => stored.set(key, value),
  },
  ResizeObserver: class {
    observe() {}
    disconnect() {}
  },
  CustomEvent: class extends Event {
    constructor(type, { detail }) {
      super(type);
      this.detail = detail;
    }
  },
};

for (const [name, value] of Object.entries(globals)) {
  Object.defineProperty(globalThis, name, { value, configurable: true, writable: true });
}

/** Delivers page messages as the program does. */
export function tell(...messages) {
  for (const message of messages) window.dorvik.receive(message);
}

/** Empties a list of things that were sent, and gives what it held. */
export function drain(list) {
  return list.splice(0);
}
