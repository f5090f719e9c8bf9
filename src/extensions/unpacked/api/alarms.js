  // alarms: a background's alone, with the "alarms" permission. The timer is Veska's; an alarm
  // comes in through __veskaAlarm once the background said it is ready (its scripts have run).
  const manifestGrants = (name) => Array.isArray(veska.manifest.permissions) && veska.manifest.permissions.includes(name);
  if (manifestGrants('alarms')) {
    const [onAlarm, alarmed] = makeEvent();
    const alarmCall = (operation, argument) => ask({ kind: 'alarms', operation, argument: argument === undefined ? null : argument });
    const alarmName = (name) => (name === undefined || name === null ? '' : String(name));
    chrome.alarms = ({
      // create([name,] alarmInfo)
      create: callable((...args) => {
        const name = typeof args[0] === 'string' || args.length > 1 ? alarmName(args.shift()) : '';
        const info = args[0];
        if (!info || typeof info !== 'object') return Promise.reject(new TypeError('alarms.create: alarmInfo must be an object.'));
        return alarmCall('create', { name, info: parse(stringify(info)) }).then(() => undefined);
      }),
      get: callable((name) => alarmCall('get', { name: alarmName(name) }).then((alarm) => (alarm === null ? undefined : alarm))),
      getAll: callable(() => alarmCall('getAll')),
      clear: callable((name) => alarmCall('clear', { name: alarmName(name) })),
      clearAll: callable(() => alarmCall('clearAll')),
      onAlarm,
    });
    Object.defineProperty(window, '__veskaAlarm', {
      value: (text) => { alarmed(parse(text)); return null; }, configurable: false, writable: false,
    });
    addEventListener('load', () => { alarmCall('ready').catch(report); }, { once: true });
  }
