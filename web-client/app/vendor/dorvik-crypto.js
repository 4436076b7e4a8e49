// Defines the global DorvikCrypto over the platform's Web Crypto. The desktop client has no use for
// it: the program holds the keys and does the handshakes.

globalThis.DorvikCrypto = Object.freeze({
  randomBytes: (count) => crypto.getRandomValues(new Uint8Array(count)),
  sha256: async (bytes) => new Uint8Array(await crypto.subtle.digest("SHA-256", bytes)),
});
