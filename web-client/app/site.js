// The makers' web site. The program's update check accepts download links to the same host.

export const SITE_HOST = "tessary.example";
export const DOWNLOAD_ADDRESS = `${SITE_HOST}/download`;
export const PRIVACY_URL = `https://${SITE_HOST}/privacy/`;
export const SUPPORT_URL = `https://${SITE_HOST}/support/`;
