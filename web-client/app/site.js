// The makers' web site. Its host is a build setting, which the program hands to the page.

export const SITE_HOST = window.dorvikSiteHost;
export const DOWNLOAD_ADDRESS = `${SITE_HOST}/download`;
export const PRIVACY_URL = `https://${SITE_HOST}/privacy/`;
export const SUPPORT_URL = `https://${SITE_HOST}/support/`;
