// Whether the page runs inside the desktop program.

export function isPC(platform) {
  return platform.name === "windows" || platform.name === "linux";
}
