// The wire frames that the page writes (input) and reads (what a host says about itself), and the
// key codes that go into them. A frame is a kind byte, a u32 payload length and the payload; all
// numbers are little-endian.

/** A host action's wire value is its index here. */
export const ACTIONS = Object.freeze([
  "missionControl", "appExpose", "showDesktop", "launchpad", "notificationCenter", "spaceLeft",
  "spaceRight", "appSwitcher", "spotlight", "previousDisplay", "nextDisplay",
]);
export const Modifier = Object.freeze({
  shift: 1, control: 2, option: 4, command: 8, capsLock: 16,
});
export const ScrollPhase = Object.freeze({ none: 0, began: 1, changed: 2, ended: 3, cancelled: 4 });
export const MouseButton = Object.freeze({ left: 0, right: 1, middle: 2 });

const Kind = Object.freeze({
  displayList: 0x02, selectDisplay: 0x03, ping: 0x04, pong: 0x05, notice: 0x06, hostInfo: 0x09,
  wallpaper: 0x0a, requestKeyframe: 0x11, pointerMove: 0x20, pointerButton: 0x21, scroll: 0x22,
  key: 0x23, text: 0x24, action: 0x26, keyboardLayout: 0x27,
});
const HEADER_BYTES = 5;
const LONGEST_STRING_BYTES = 0xffff;
const SYSTEMS = ["macos", "windows"];

function numberField(size, setter) {
  return (value) => {
    const bytes = new Uint8Array(size);
    new DataView(bytes.buffer)[setter](0, value, true);
    return [...bytes];
  };
}

const u8 = numberField(1, "setUint8");
const u16 = numberField(2, "setUint16");
const u32 = numberField(4, "setUint32");
const u64 = numberField(8, "setBigUint64");
const f32 = numberField(4, "setFloat32");
const bool = (value) => u8(value ? 1 : 0);

function string(text) {
  const bytes = new TextEncoder().encode(text);
  if (bytes.length > LONGEST_STRING_BYTES) throw new Error("string too long");
  return [...u16(bytes.length), ...bytes];
}

function frame(kind, ...fields) {
  const payload = fields.flat();
  return Uint8Array.from([kind, ...u32(payload.length), ...payload]);
}

export const encode = Object.freeze({
  selectDisplay: (id) => frame(Kind.selectDisplay, u32(id)),
  ping: (nonce, sentMicros) => frame(Kind.ping, u64(BigInt(nonce)), u64(BigInt(sentMicros))),
  requestKeyframe: () => frame(Kind.requestKeyframe),
  pointerMove: (x, y) => frame(Kind.pointerMove, f32(x), f32(y)),
  pointerButton: (button, isDown) => frame(Kind.pointerButton, u8(button), bool(isDown)),
  scroll: (dx, dy, phase = 0, momentum = 0) =>
    frame(Kind.scroll, f32(dx), f32(dy), u8(phase), u8(momentum)),
  key: (code, isDown, modifiers) => frame(Kind.key, u16(code), bool(isDown), u8(modifiers)),
  text: (text) => frame(Kind.text, string(text)),
  action: (name) => frame(Kind.action, u8(ACTIONS.indexOf(name))),
  keyboardLayout: (id) => frame(Kind.keyboardLayout, string(id)),
});

/** A cursor over a payload. Reading past its end throws. */
class Reader {
  static #utf8 = new TextDecoder("utf-8", { fatal: true, ignoreBOM: true });
  #bytes;

  constructor(bytes) {
    this.#bytes = bytes;
  }

  get remaining() { return this.#bytes.length; }

  u8() { return this.#view(1).getUint8(0); }
  u16() { return this.#view(2).getUint16(0, true); }
  u32() { return this.#view(4).getUint32(0, true); }
  u64() { return Number(this.#view(8).getBigUint64(0, true)); }
  f32() { return this.#view(4).getFloat32(0, true); }
  string() { return Reader.#utf8.decode(this.#take(this.u16())); }
  rest() { return this.#take(this.remaining); }

  bool() {
    const value = this.u8();
    if (value > 1) throw new Error("bad bool");
    return value === 1;
  }

  #take(count) {
    if (count > this.remaining) throw new Error("truncated frame");
    const taken = this.#bytes.subarray(0, count);
    this.#bytes = this.#bytes.subarray(count);
    return taken;
  }

  #view(count) {
    const { buffer, byteOffset } = this.#take(count);
    return new DataView(buffer, byteOffset, count);
  }
}

function readDisplay(read) {
  return {
    id: read.u32(),
    name: read.string(),
    pixelWidth: read.u32(),
    pixelHeight: read.u32(),
    scale: read.f32(),
    isMain: read.bool(),
  };
}

function readHostInfo(read) {
  const info = {
    type: "hostInfo",
    modelIdentifier: read.string(),
    modelName: read.string(),
    os: [read.u16(), read.u16(), read.u16()],
    sharesWallpaper: read.bool(),
    // Hosts older than the system byte are all Macs.
    system: SYSTEMS[read.remaining > 0 ? read.u8() : 0],
  };
  if (!info.system) throw new Error("bad os");
  if (read.remaining > 0) throw new Error("trailing bytes");
  return info;
}

const DECODERS = {
  [Kind.displayList]: (read) => ({
    type: "displayList",
    displays: Array.from({ length: read.u16() }, () => readDisplay(read)),
  }),
  [Kind.pong]: (read) => ({
    type: "pong", nonce: read.u64(), sentMicros: read.u64(), replyMicros: read.u64(),
  }),
  [Kind.notice]: (read) => ({ type: "notice", text: read.string() }),
  [Kind.hostInfo]: readHostInfo,
  [Kind.wallpaper]: (read) => ({
    type: "wallpaper",
    displayID: read.u32(), revision: read.u32(), format: read.u8(), data: read.rest(),
  }),
  [Kind.keyboardLayout]: (read) => ({ type: "keyboardLayout", id: read.string() }),
};

/** One whole frame as an object; {type: kind number} for a kind that the page does not read. */
export function decode(buffer) {
  const read = new Reader(new Uint8Array(buffer));
  if (read.remaining < HEADER_BYTES) throw new Error("bad frame length");
  const kind = read.u8();
  if (read.u32() !== read.remaining) throw new Error("bad frame length");
  return DECODERS[kind]?.(read) ?? { type: kind };
}

/** Keyboard event codes whose usages follow one another from `first`. */
const run = (first, codes) => codes.map((code, index) => [code, first + index]);
const prefixed = (prefix, names) => [...names].map((name) => prefix + name);

const HID_USAGES = new Map([
  ...run(0x04, prefixed("Key", "ABCDEFGHIJKLMNOPQRSTUVWXYZ")),
  ...run(0x1e, prefixed("Digit", "1234567890")),
  ...run(0x28, ["Enter", "Escape", "Backspace", "Tab", "Space", "Minus", "Equal", "BracketLeft",
    "BracketRight", "Backslash"]),
  ...run(0x33, ["Semicolon", "Quote", "Backquote", "Comma", "Period", "Slash", "CapsLock"]),
  ...run(0x3a, prefixed("F", [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12])),
  ...run(0x46, ["PrintScreen", "ScrollLock", "Pause", "Insert", "Home", "PageUp", "Delete", "End",
    "PageDown", "ArrowRight", "ArrowLeft", "ArrowDown", "ArrowUp", "NumLock"]),
  ...run(0x54, prefixed("Numpad", ["Divide", "Multiply", "Subtract", "Add", "Enter",
    ..."1234567890", "Decimal"])),
  ...run(0x64, ["IntlBackslash", "ContextMenu"]),
  ["NumpadEqual", 0x67],
  ...run(0x68, prefixed("F", [13, 14, 15, 16, 17, 18, 19, 20])),
  ["IntlRo", 0x87],
  ["IntlYen", 0x89],
  ...run(0x90, ["Lang1", "Lang2"]),
  ...run(0xe0, ["ControlLeft", "ShiftLeft", "AltLeft", "MetaLeft", "ControlRight", "ShiftRight",
    "AltRight", "MetaRight"]),
  // WebKitGTK's names for the Super keys.
  ["OSLeft", 0xe3],
  ["OSRight", 0xe7],
]);

/** The USB HID usage of a keyboard event's `code`; undefined for a key that is not sent. */
export function hidUsage(code) {
  return HID_USAGES.get(code);
}

const CONTROL_COMMAND_SWAP = { 0xe0: 0xe3, 0xe3: 0xe0, 0xe4: 0xe7, 0xe7: 0xe4 };

/** Swaps Control with Command, so that a PC's Ctrl+C copies on a Mac. */
export function pcKeyToMac(code) {
  return CONTROL_COMMAND_SWAP[code] ?? code;
}

export function pcModifiersToMac(mask) {
  const { control, command } = Modifier;
  const others = mask & ~(control | command);
  return others | (mask & control ? command : 0) | (mask & command ? control : 0);
}
