#!/usr/bin/env python3
"""Prints the system's Debian package sources as deb-src lines (one-line format).

Reads /etc/apt/sources.list, sources.list.d/*.list and the deb822 *.sources files, keeps the
entries of this Debian release (its codename and codename-*, e.g. bookworm-security) and turns
each "deb" into "deb-src". Third-party repositories (other suites) are left out: they rarely
carry sources, and a missing index would fail the update.
"""
import glob
import os
import re


def codename():
    with open("/etc/os-release", encoding="utf-8") as f:
        for line in f:
            if line.startswith("VERSION_CODENAME="):
                return line.split("=", 1)[1].strip().strip('"')
    return ""


def main():
    release = codename()
    lines = []

    def add(uri, suite, components, options):
        if suite == release or suite.startswith(release + "-"):
            opts = " [" + " ".join(options) + "]" if options else ""
            lines.append(f"deb-src{opts} {uri} {suite} {' '.join(components)}")

    one_line = ["/etc/apt/sources.list"] + sorted(glob.glob("/etc/apt/sources.list.d/*.list"))
    for path in one_line:
        if not os.path.exists(path):
            continue
        with open(path, encoding="utf-8") as f:
            for line in f:
                line = line.split("#", 1)[0].strip()
                m = re.match(r"deb\s+(\[[^\]]*\]\s+)?(\S+)\s+(\S+)\s+(.*)", line)
                if m:
                    options = m.group(1).strip()[1:-1].split() if m.group(1) else []
                    add(m.group(2), m.group(3), m.group(4).split(), options)

    for path in sorted(glob.glob("/etc/apt/sources.list.d/*.sources")):
        with open(path, encoding="utf-8") as f:
            stanzas = re.split(r"\n\s*\n", f.read())
        for stanza in stanzas:
            fields = {}
            for line in stanza.splitlines():
                if line.startswith("#") or ":" not in line:
                    continue
                key, value = line.split(":", 1)
                fields[key.strip().lower()] = value.strip()
            if "deb" not in fields.get("types", "").split():
                continue
            if fields.get("enabled", "yes").lower() == "no":
                continue
            # A key given inline (not a file) cannot go on one line; apt's own keyrings check
            # the index then.
            signed_by = fields.get("signed-by", "")
            options = [f"signed-by={signed_by}"] if signed_by.startswith("/") else []
            for uri in fields.get("uris", "").split():
                for suite in fields.get("suites", "").split():
                    add(uri, suite, fields.get("components", "").split(), options)

    print("\n".join(dict.fromkeys(lines)))


if __name__ == "__main__":
    main()
