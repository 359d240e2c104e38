#!/bin/sh
# Gives the home folder $1 a fresh earlier identity to migrate (its
# preferences, data folder and the five leftovers), after removing what a
# previous run moved in. Used as a hyperfine --prepare command.
set -e
H="$1"
rm -rf "$H/Library"
mkdir -p "$H/Library/Preferences" "$H/Library/Application Support/Pellor"
cat > "$H/Library/Preferences/com.tovarek.pellor.plist" <<'PLIST'
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>permanentDelete</key><false/><key>totalFreed</key><integer>1000</integer></dict></plist>
PLIST
printf '{"event":"app_launch"}\n' > "$H/Library/Application Support/Pellor/journal.jsonl"
printf '{}' > "$H/Library/Application Support/Pellor/memory.json"
for p in "Caches/com.tovarek.pellor" "HTTPStorages/com.tovarek.pellor" \
         "HTTPStorages/com.tovarek.pellor.binarycookies" \
         "Saved Application State/com.tovarek.pellor.savedState" "WebKit/com.tovarek.pellor"; do
  mkdir -p "$H/Library/$p" && printf x > "$H/Library/$p/data"
done
