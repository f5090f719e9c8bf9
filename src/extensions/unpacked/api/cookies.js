  // cookies: getAll over the tab context's cookies, for a background with the permission; what
  // it reads is limited to its host permissions by Veska. Changing cookies is not offered.
  if ((veska.manifest.permissions || []).includes('cookies')) {
    chrome.cookies = ({
      getAll: callable((details) => ask({
        kind: 'cookies', operation: 'getAll',
        argument: details === undefined ? null : parse(stringify(details)),
      })),
    });
  }
