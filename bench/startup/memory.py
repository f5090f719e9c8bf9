"""Memory of a process tree: the distinct physical pages (page frame numbers from
/proc/PID/pagemap, needs root) of all its processes, counted once however many processes map
them, with a split by kind of mapping; PSS and RSS from smaps_rollup for reference."""

import array
import os
import pathlib
import re

PAGE = os.sysconf("SC_PAGE_SIZE")
_PRESENT = 1 << 63
_PFN = (1 << 55) - 1
_CHUNK = 1 << 16  # pagemap entries read at a time (512 KiB)
_HEADER = re.compile(r"^([0-9a-f]+)-([0-9a-f]+) \S+ \S+ \S+ \S+\s*(.*)$")


# The e2e harness's table of running processes; startup.py puts tests/e2e on the path.
from harness import process_table as processes  # noqa: E402


def tree(roots, table=None):
    """The processes below `roots` (the roots are session leaders started for one browser run):
    every descendant, and every process of the roots' sessions (a helper that was reparented to
    init after a double fork still belongs to the browser). The roots themselves (GNU time) are
    left out."""
    table = table or processes()
    roots = set(roots)
    result = set()
    for pid, (ppid, sid, _name, _start) in table.items():
        if pid in roots:
            continue
        if sid in roots:
            result.add(pid)
            continue
        up = ppid
        while up > 1:
            if up in roots:
                result.add(pid)
                break
            up = table.get(up, (0,))[0]
    return sorted(result, key=lambda p: table[p][3])


def kind_of(path):
    """The bucket a mapping's pages count in."""
    if not path or path.startswith("[anon") or path in ("[heap]", "[stack]"):
        return "anon"
    if path.startswith("/memfd:") or path.startswith("/dev/shm/") or path.startswith("/SYSV") \
            or path.startswith("/dmabuf") or path.startswith("/dev/dri"):
        return "shared-buffers"
    if path.startswith("/"):
        return "file"
    return "other"  # [vdso], [vvar], ...


def _mappings(pid):
    """(start, end, path, rss kB) of every mapping with resident pages."""
    out = []
    current = None
    with open(f"/proc/{pid}/smaps") as smaps:
        for line in smaps:
            match = _HEADER.match(line)
            if match:
                current = [int(match.group(1), 16), int(match.group(2), 16),
                           match.group(3).strip(), 0]
                out.append(current)
            elif line.startswith("Rss:") and current:
                current[3] = int(line.split()[1])
    return [m for m in out if m[3] > 0]


def _rollup(pid):
    values = {}
    with open(f"/proc/{pid}/smaps_rollup") as rollup:
        for line in rollup:
            parts = line.split()
            if len(parts) >= 3 and parts[0].endswith(":") and parts[2] == "kB":
                values[parts[0][:-1]] = int(parts[1])
    return values


def process_frames(pid):
    """{kind: set of PFNs} and {file path: set of PFNs} of one process's present pages."""
    kinds, files = {}, {}
    with open(f"/proc/{pid}/pagemap", "rb", buffering=0) as pagemap:
        for start, end, path, _rss in _mappings(pid):
            frames = set()
            first, last = start // PAGE, end // PAGE
            for at in range(first, last, _CHUNK):
                count = min(_CHUNK, last - at)
                pagemap.seek(at * 8)
                raw = pagemap.read(count * 8)
                if not raw.strip(b"\0"):
                    continue
                entries = array.array("Q", raw)
                frames.update(e & _PFN for e in entries if e & _PRESENT)
            frames.discard(0)
            kinds.setdefault(kind_of(path), set()).update(frames)
            if path.startswith("/") and kind_of(path) == "file":
                # A sandboxed process sees /usr/lib as /lib: one name per file.
                name = os.path.realpath(path) if os.path.exists(path) else path
                files.setdefault(name, set()).update(frames)
    return kinds, files


def measure(pids, table=None, label=None):
    """The memory of the processes `pids` (see tree()): distinct pages in all, by kind, per
    process (its own distinct pages, and those no other process of the set maps), the largest
    files, and PSS/RSS sums. `label(pid)` names a process's role."""
    table = table or processes()
    per, union, union_kinds, union_files = [], set(), {}, {}
    owners = {}
    for pid in pids:
        try:
            kinds, files = process_frames(pid)
            rollup = _rollup(pid)
            cmdline = pathlib.Path(f"/proc/{pid}/cmdline").read_bytes().replace(b"\0", b" ")
        except (OSError, ValueError):
            continue  # ended meanwhile
        frames = set().union(*kinds.values()) if kinds else set()
        for frame in frames:
            owners[frame] = owners.get(frame, 0) + 1
        union |= frames
        for kind, found in kinds.items():
            union_kinds.setdefault(kind, set()).update(found)
        for path, found in files.items():
            union_files.setdefault(path, set()).update(found)
        per.append({
            "pid": pid,
            "name": table.get(pid, (0, 0, "?"))[2],
            "role": label(pid) if label else table.get(pid, (0, 0, "?"))[2],
            "cmdline": cmdline.decode(errors="replace").strip()[:160],
            "frames": frames,
            "kinds_kib": {k: len(v) * PAGE // 1024 for k, v in kinds.items()},
            "pss_kib": rollup.get("Pss", 0),
            "rss_kib": rollup.get("Rss", 0),
            "pss_anon_kib": rollup.get("Pss_Anon", 0),
            "pss_file_kib": rollup.get("Pss_File", 0),
            "pss_shmem_kib": rollup.get("Pss_Shmem", 0),
        })
    for entry in per:
        frames = entry.pop("frames")
        entry["distinct_kib"] = len(frames) * PAGE // 1024
        entry["only_here_kib"] = sum(1 for f in frames if owners[f] == 1) * PAGE // 1024
    top_files = sorted(union_files.items(), key=lambda item: -len(item[1]))[:8]
    return {
        "processes": len(per),
        "distinct_kib": len(union) * PAGE // 1024,
        "distinct_by_kind_kib": {k: len(v) * PAGE // 1024 for k, v in sorted(union_kinds.items())},
        "pss_kib": sum(e["pss_kib"] for e in per),
        "rss_kib": sum(e["rss_kib"] for e in per),
        "top_files_kib": {path: len(found) * PAGE // 1024 for path, found in top_files},
        "per_process": per,
    }
