// As much of IndexedDB as the store uses: every answer comes later, values are copied, and a
// transaction can be made to fail.

/** Installs an empty database, or one that holds `entries`. Set `failures` to abort that many. */
export function installDatabase(entries = {}) {
  const state = { entries, failures: 0 };

  function transaction() {
    const opened = { error: new Error("disk full"), objectStore: () => store };
    const later = (operate) => {
      const request = {};
      setImmediate(() => {
        if (state.failures-- > 0) return opened.onabort();
        request.result = structuredClone(operate());
        opened.oncomplete();
      });
      return request;
    };
    const store = {
      get: (key) => later(() => entries[key]),
      put: (value, key) => later(() => (entries[key] = structuredClone(value))),
    };
    return opened;
  }

  globalThis.indexedDB = {
    open() {
      const request = { result: { transaction, close() {} } };
      setImmediate(() => request.onsuccess());
      return request;
    },
  };
  return state;
}
