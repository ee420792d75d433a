#!/usr/bin/env python3
"""json_schema_test.py TOOL SCHEMA FIXTURES HOSTILE_SCRIPT HOSTILE_DIR

vantora-report's JSON output against its installed schema, by a real validator (Debian's
python3-jsonschema, draft 2020-12): the document of --json over every fixture, the media
fixtures and the hostile set, and each line of --json-lines on its own against the schema's
entry. The lines are the document's entries. The schema itself is checked against its
meta-schema, and it refuses what the output must never hold."""

import copy
import fcntl
import json
import os
import subprocess
import sys
import tempfile

try:
    import jsonschema
except ImportError:
    print("json_schema_test: python3-jsonschema is missing (scripts/install-deps.sh installs it)")
    sys.exit(1)


def make_hostile_set(script, directory):
    """The hostile set, made once per build tree; tests side by side wait on its lock."""
    os.makedirs(os.path.dirname(directory), exist_ok=True)
    with open(directory + ".lock", "a") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        with open(directory + ".log", "w") as log:
            subprocess.run([script, directory], stdout=log, stderr=log, check=True)


def fixtures(root):
    found = []
    for folder, _, names in os.walk(root):
        found += [os.path.join(folder, name) for name in names
                  if os.path.isfile(os.path.join(folder, name)) and not name.startswith("hostile.")]
    return sorted(found)


def run(tool, options, files):
    with tempfile.NamedTemporaryFile("wb", prefix="vantora-schema-") as listed:
        listed.write(b"".join(os.fsencode(path) + b"\0" for path in files))
        listed.flush()
        done = subprocess.run([tool] + options + ["-0", "--files-from", listed.name],
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=600)
    if done.returncode not in (0, 1):
        raise SystemExit("vantora-report %s exited %d" % (" ".join(options), done.returncode))
    return done.stdout.decode("utf-8")


def main():
    tool, schema_path, root, hostile_script, hostile_dir = sys.argv[1:6]
    make_hostile_set(hostile_script, hostile_dir)
    with open(schema_path) as opened:
        schema = json.load(opened)
    jsonschema.Draft202012Validator.check_schema(schema)
    document_validator = jsonschema.Draft202012Validator(schema)
    entry_schema = dict(schema, **{"$ref": "#/$defs/entry"})
    for key in ("type", "properties", "required", "additionalProperties"):
        entry_schema.pop(key)
    entry_validator = jsonschema.Draft202012Validator(entry_schema)

    files = fixtures(root)
    failures = []
    document = json.loads(run(tool, ["--json"], files))
    failures += ["--json: %s at %s" % (error.message, "/".join(map(str, error.absolute_path)))
                 for error in document_validator.iter_errors(document)]
    lines = run(tool, ["--json-lines"], files).splitlines()
    if len(lines) != len(files):
        failures.append("--json-lines wrote %d lines for %d files" % (len(lines), len(files)))
    for number, line in enumerate(lines):
        entry = json.loads(line)
        failures += ["--json-lines line %d: %s at %s" % (number + 1, error.message,
                                                         "/".join(map(str, error.absolute_path)))
                     for error in entry_validator.iter_errors(entry)]
        # The same file in the same place; its values may differ between two runs, where a
        # report's counting met its wall-clock budget in one only.
        if number < len(document["files"]) and entry["path"] != document["files"][number]["path"]:
            failures.append("--json-lines line %d is not the document's entry" % (number + 1))

    # What the output must never hold is refused: the validator and the schema are strict.
    media = next(entry for entry in document["files"] if entry["media_file"] and entry["tracks"])
    track = media["tracks"][0]
    broken = [
        ("a key of no report line", lambda e: e.update(bitrate=1)),
        ("an exactness of no kind", lambda e: e["tracks"][0].update(length_exactness="roughly")),
        ("a length that is no integer", lambda e: e["tracks"][0].update(length=1.5)),
        ("a reason beside a report", lambda e: e.update(reason="none")),
        ("a format without its type's record", lambda e: e["tracks"][0]["encoded"]["media_format"].update(
            type="raw video" if "media_raw_video_format" not in track["encoded"].get("media_format", {})
            else "raw audio")),
        ("a named constant with its number", lambda e: e["media_file_format"].update(family_value=6)),
    ]
    for what, breaking in broken:
        entry = copy.deepcopy(media)
        breaking(entry)
        if entry_validator.is_valid(entry):
            failures.append("the schema lets through " + what)

    for failure in failures[:40]:
        print("FAIL: " + failure)
    if not failures:
        print("ok: %d files, --json and --json-lines valid" % len(files))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
