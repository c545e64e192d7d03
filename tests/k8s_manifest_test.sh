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

# "manifest match" prints the shards, the CPUs a pod requests, the record folder, then the
# runner's options one a line, --shard, --record and --resume left out. "manifest task I FOLDER"
# prints the name of the program pod I runs, then its arguments one a line, the record in FOLDER.
manifest() {
  python3 - "$manifest" "$@" << 'EOF'
import os, sys, yaml

path, mode, *rest = sys.argv[1:]
with open(path) as file:
    job = yaml.safe_load(file)
assert job["kind"] == "Job" and job["spec"]["completionMode"] == "Indexed"
container, = job["spec"]["template"]["spec"]["containers"]
argv = container["command"] + container["args"]
record = argv[argv.index("--record") + 1]
if mode == "match":
    options, skip = [], 0
    for word in argv[1:]:
        if skip or word == "--resume":
            skip = 0
        elif word in ("--shard", "--record"):
            skip = 1
        else:
            options.append(word)
    lines = [job["spec"]["completions"], container["resources"]["requests"]["cpu"],
             os.path.dirname(record)] + options
else:
    index, folder = rest
    argv = [word.replace(record, os.path.join(folder, os.path.basename(record))) for word in argv]
    lines = [os.path.basename(argv[0])] + [word.replace("$(JOB_COMPLETION_INDEX)", index)
                                           for word in argv[1:]]
print("\n".join(str(line) for line in lines))
EOF
}

mkdir "$work/bin"
printf '#!/bin/sh\necho 1\n' > "$work/bin/sbatch"
printf '#!/bin/sh\nbasename "$0"\nprintf "%%s\\n" "$@"\n' > "$work/bin/vesk-match"
chmod +x "$work"/bin/*

mapfile -t match < <(manifest match)
shards=${match[0]}
cpus=${match[1]}
echo "the manifest: $shards pods of $cpus CPUs, records in ${match[2]}, options ${match[*]:3}"
PATH=$work/bin:$PATH VESK_MATCH=vesk-match "$script" "$shards" "$work/records" "${match[@]:3}"
grep -qx "#SBATCH --cpus-per-task=$cpus" "$work/records/shard.sh"
for index in 0 $((shards - 1)); do
  diff <(manifest task "$index" "$work/records") \
    <(SLURM_ARRAY_TASK_ID=$index bash "$work/records/shard.sh")
done
echo "pod I of the indexed Job runs what task I of the Slurm job array runs"
