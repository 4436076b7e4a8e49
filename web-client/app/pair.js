// Pairing with a nearby host by comparing a six-digit code.

export function pairsByCode(nearbyHost) {
  return nearbyHost.pair === true;
}

/** "123456" as "123 456". */
export function groupedCode(code) {
  return `${code.slice(0, 3)} ${code.slice(3)}`;
}
