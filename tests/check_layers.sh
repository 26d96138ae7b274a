#!/usr/bin/env bash
# Fails when a folder of src/ includes a folder above it. The order is the
# one line of HACKING.md that starts "Layers, top to bottom:", folders
# separated by ">", peers (which include neither each other) by spaces. A
# folder may include itself and any folder below it; src/platform/'s own
# sub-folders count as platform. The tools, tests, benchmarks and fuzz
# targets stand above them all and are not checked.
cd "$1" || exit 1
order=$(grep -m1 '^Layers, top to bottom:' HACKING.md | sed -e 's/^Layers, top to bottom://' -e 's/[`,.]/ /g')
if [ -z "$order" ]; then
  echo "HACKING.md has no line \"Layers, top to bottom: ...\" to read the layer order from"
  exit 1
fi
hits=$(grep -rnE '^\s*#\s*include\s*"[a-z_]+/' src --include='*.h' --include='*.cpp' |
  awk -v order="$order" '
    BEGIN {
      n = split(order, ranks, ">")
      for (r = 1; r <= n; ++r) {
        m = split(ranks[r], names, " ")
        for (k = 1; k <= m; ++k) rank[names[k]] = r
      }
    }
    {
      split($0, at, ":")
      file = at[1]; line = at[2]
      split(file, path, "/"); from = path[2]
      target = $0; sub(/^[^"]*"/, "", target); sub(/\/.*/, "", target)
      if (!(from in rank)) { unknown[from] = 1; next }
      if (!(target in rank) || target == from) next
      if (rank[target] <= rank[from])
        printf "%s:%s: %s includes %s, which is %s\n", file, line, from, target,
               rank[target] == rank[from] ? "its peer" : "above it"
    }
    END { for (f in unknown) printf "src/%s/: the folder is not in the layer order\n", f }')
if [ -n "$hits" ]; then
  echo "Includes against the layer order of HACKING.md:"
  echo "$hits"
  exit 1
fi
echo "Every folder of src/ includes only itself and the folders below it"
