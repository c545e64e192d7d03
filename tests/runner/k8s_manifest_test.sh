#!/usr/bin/env bash
# The Kubernetes indexed Job of scripts/k8s-match.yaml must parse and run, in the pod with
# completion index I, the command that scripts/slurm-match gives task I of its job array for the
# same match (the record folder aside), with as many CPUs. No cluster of either kind is needed:
# sbatch is a stand-in that accepts the jobs, and the runner a stand-in that prints its arguments.
#   k8s_manifest_test.sh MANIFEST SLURM_MATCH_SCRIPT
set -euo pipefail
manifest=$1
script=$2
if ! python3 -c 'import yaml' 2> /dev/null; then
  echo "python3 with its yaml module is not installed (Debian package python3-yaml): skipped"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Prints the shards and the CPUs a pod requests; writes to $work/options the runner's options one
# a line (--shard, --record and --resume left out), and to $work/pod-I what the first and the last
# pod run (the program's name, then its arguments one a line, the record in $work/records).
read_manifest() {
  python3 - "$manifest" "$work" << 'PYTHON'
import os, sys, yaml

path, work = sys.argv[1:]
with open(path) as file:
    job = yaml.safe_load(file)
assert job["kind"] == "Job" and job["spec"]["completionMode"] == "Indexed"
container, = job["spec"]["template"]["spec"]["containers"]
argv = container["command"] + container["args"]
record = argv[argv.index("--record") + 1]

def write_lines(name, words):
    with open(os.path.join(work, name), "w") as file:
        file.write("".join(word + "\n" for word in words))

options, skip = [], False
for word in argv[1:]:
    if skip or word == "--resume":
        skip = False
    elif word in ("--shard", "--record"):
        skip = True
    else:
        options.append(word)
write_lines("options", options)
shards = job["spec"]["completions"]
record_here = os.path.join(work, "records", os.path.basename(record))
for index in (0, shards - 1):
    arguments = [word.replace(record, record_here) for word in argv[1:]]
    write_lines("pod-%d" % index, [os.path.basename(argv[0])] + [
        word.replace("$(JOB_COMPLETION_INDEX)", str(index)) for word in arguments])
print(shards, container["resources"]["requests"]["cpu"])
PYTHON
}

mkdir "$work/bin"
printf '#!/bin/sh\necho 1\n' > "$work/bin/sbatch"
printf '#!/bin/sh\nbasename "$0"\nprintf "%%s\\n" "$@"\n' > "$work/bin/vesk-match"
chmod +x "$work"/bin/*

read -r shards cpus < <(read_manifest)
mapfile -t options < "$work/options"
echo "the manifest: $shards pods of $cpus CPUs, options ${options[*]}"
PATH=$work/bin:$PATH VESK_MATCH=vesk-match "$script" "$shards" "$work/records" "${options[@]}"
grep -qx "#SBATCH --cpus-per-task=$cpus" "$work/records/shard.sh"
for index in 0 $((shards - 1)); do
  diff "$work/pod-$index" <(SLURM_ARRAY_TASK_ID=$index bash "$work/records/shard.sh")
done
echo "pod I of the indexed Job runs what task I of the Slurm job array runs"
