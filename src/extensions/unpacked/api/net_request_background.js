  // declarativeNetRequest, for backgrounds whose manifest asks for it: every call goes to
  // Veska, which keeps the rules and has WebKit and the web processes apply them.
  {
    const asked = ((veska.manifest && veska.manifest.permissions) || []).some((name) =>
      name === 'declarativeNetRequest' || name === 'declarativeNetRequestWithHostAccess');
    if (asked) {
      const call = (operation) => callable((argument) => ask({
        kind: 'netRequest', operation,
        argument: argument === undefined ? null : parse(stringify(argument)),
      }).then((value) => (value === null ? undefined : value)));
      const names = ['getEnabledRulesets', 'updateEnabledRulesets', 'getDynamicRules',
        'updateDynamicRules', 'getSessionRules', 'updateSessionRules',
        'getAvailableStaticRuleCount', 'isRegexSupported'];
      const api = {};
      for (const name of names) api[name] = call(name);
      // What Veska cannot do: the matches are made in WebKit's lists, which tell no one which
      // rule matched, and static rules cannot be switched one by one. Each call fails, named.
      for (const name of ['getMatchedRules', 'setExtensionActionOptions', 'testMatchOutcome',
        'updateStaticRules', 'getDisabledRuleIds']) {
        api[name] = callable(() => Promise.reject(
          new Error('declarativeNetRequest.' + name + ' is not supported in Veska.')));
      }
      // Chromium's constants, as extensions read them.
      Object.assign(api, {
        MAX_NUMBER_OF_STATIC_RULESETS: 100, MAX_NUMBER_OF_ENABLED_STATIC_RULESETS: 50,
        MAX_NUMBER_OF_DYNAMIC_RULES: 30000, MAX_NUMBER_OF_UNSAFE_DYNAMIC_RULES: 5000,
        MAX_NUMBER_OF_SESSION_RULES: 5000, MAX_NUMBER_OF_UNSAFE_SESSION_RULES: 5000,
        MAX_NUMBER_OF_REGEX_RULES: 1000, GUARANTEED_MINIMUM_STATIC_RULES: 30000,
        DYNAMIC_RULESET_ID: '_dynamic', SESSION_RULESET_ID: '_session',
      });
      chrome.declarativeNetRequest = api;
    }
  }
