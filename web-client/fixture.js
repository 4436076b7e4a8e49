// Runs ahead of the page under `dorvik-app --fixture`, and is never served. It stores the details
// of the program's sample computers, and does what a development run asks for in the page's URL.

(() => {
  if (window !== window.top) return;

  const HOUR_MS = 3_600_000;
  const CONNECT_AFTER_MS = 3000;

  const SAMPLES = [
    {
      name: "MacBook Pro", modelIdentifier: "Mac15,6", modelName: "MacBook Pro 14″", os: "26.1",
      displays: [["Built-in Retina Display", 3024, 1964], ["LG UltraFine 27″", 5120, 2880]],
      hoursAgo: 3, colours: ["#1C408E", "#8A4CB2"],
    },
    {
      name: "Studio Mac Studio", modelIdentifier: "Mac14,13", modelName: "Mac Studio", os: "26.0",
      displays: [["Studio Display", 5120, 2880]],
      hoursAgo: 26, colours: ["#12756F", "#33B57F"],
    },
    {
      name: "Home Mac mini", modelIdentifier: "Mac16,10", modelName: "Mac mini", os: "26.1",
      displays: [["Dell U2723QE", 3840, 2160]],
      hoursAgo: 5 * 24, colours: ["#C0603A", "#E8A84A"],
    },
    {
      name: "Family iMac", modelIdentifier: "iMac21,1", modelName: "iMac 24″", os: "15.6",
      displays: [["Built-in Retina Display", 4480, 2520]],
      hoursAgo: 2 * 24, colours: ["#0D0D14", "#3A3A48"],
    },
  ];

  function wallpaper([from, to]) {
    const [width, height] = [640, 400];
    const canvas = Object.assign(document.createElement("canvas"), { width, height });
    const context = canvas.getContext("2d");
    const gradient = context.createLinearGradient(0, height, width, 0);
    gradient.addColorStop(0, from);
    gradient.addColorStop(1, to);
    context.fillStyle = gradient;
    context.fillRect(0, 0, width, height);
    return canvas.toDataURL("image/jpeg", 0.9);
  }

  function hostRecord({ displays, hoursAgo, colours, ...details }, index) {
    return {
      ...details,
      key: `${index + 3}a7f`.repeat(16),
      displays: displays.map(([name, w, h], i) => ({ id: i + 1, name, w, h, isMain: i === 0 })),
      lastConnected: new Date(Date.now() - hoursAgo * HOUR_MS).toISOString(),
      wallpapers: { 1: wallpaper(colours) },
    };
  }

  // Requests to open a database are served in order, so this write comes before the page's read.
  const opening = indexedDB.open("dorvik", 1);
  opening.onupgradeneeded = () => opening.result.createObjectStore("kv");
  opening.onsuccess = () => {
    const database = opening.result;
    database.transaction("kv", "readwrite").objectStore("kv").put(SAMPLES.map(hostRecord), "hosts");
    database.close();
  };

  const afterLoad = (ms, action) => addEventListener("load", () => setTimeout(action, ms));
  const query = new URLSearchParams(location.search);

  if (query.get("fixture") === "session") {
    afterLoad(CONNECT_AFTER_MS, () => document.querySelector("[data-connect]")?.click());
  }

  const reloadAfter = Number(query.get("navigate"));
  if (reloadAfter > 0 && !sessionStorage.getItem("navigated")) {
    sessionStorage.setItem("navigated", "1");
    afterLoad(reloadAfter * 1000, () => location.reload());
  }
})();
