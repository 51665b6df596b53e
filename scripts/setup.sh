#!/usr/bin/env bash
# Installs everything the build, the app and the tests need on Debian 12.
# Idempotent: when every package is already present it prints nothing and returns at once.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config git clang lld libclang-rt-14-dev
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools
  qt6-websockets-dev qt6-webengine-dev qt6-pdf-dev qt6-multimedia-dev qt6-svg-dev
  qt6-image-formats-plugins
  qt6-tools-dev qt6-tools-dev-tools qt6-shadertools-dev libqt6opengl6-dev libqt6svg6 libqt6sql6-sqlite
  qt6-qpa-plugins qt6-wayland libqt6dbus6
  qml6-module-qtquick qml6-module-qtquick-window qml6-module-qtquick-controls
  qml6-module-qtquick-layouts qml6-module-qtquick-templates qml6-module-qtqml-workerscript
  qml6-module-qtquick-shapes qml6-module-qtquick-dialogs qml6-module-qtqml-models
  qml6-module-qtwebengine qml6-module-qtmultimedia qml6-module-qtquick-pdf
  qml6-module-qt-labs-folderlistmodel qml6-module-qtqml
  libvterm-dev libxcb1-dev libsqlite3-dev sqlite3 libssl-dev libmd4c-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libcmark-dev
  xvfb xauth x11-utils xclip libgl1-mesa-dri libegl1 mesa-utils
  openbox xdotool desktop-file-utils xdg-utils
  fonts-inter fonts-jetbrains-mono fonts-wqy-microhei fontconfig
  zsh bash dbus dbus-x11 procps less imagemagick curl iproute2 bubblewrap
  nodejs
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

if [ "${#missing[@]}" -gt 0 ]; then
  echo "setup: installing ${#missing[@]} package(s): ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# npm comes with the nodejs build some machines carry; Debian's own npm package
# conflicts with that one, so it is only installed when no npm is on PATH at all.
if ! command -v npm >/dev/null 2>&1; then
  $SUDO apt-get install -y -qq --no-install-recommends npm >/dev/null
fi

# Icon set, pinned, compiled into the resources by the build.
here="$(cd "$(dirname "$0")/.." && pwd)"
LUCIDE_VERSION="0.460.0"
icons="$here/third_party/lucide-static"
if [ ! -f "$icons/.version-$LUCIDE_VERSION" ]; then
  echo "setup: fetching lucide-static@$LUCIDE_VERSION"
  tmp="$(mktemp -d)"
  (cd "$tmp" && npm pack --silent "lucide-static@$LUCIDE_VERSION" >/dev/null && tar xzf lucide-static-*.tgz)
  rm -rf "$icons"; mkdir -p "$icons"
  cp -r "$tmp/package/icons" "$icons/icons"
  cp "$tmp/package/LICENSE" "$icons/LICENSE" 2>/dev/null || true
  touch "$icons/.version-$LUCIDE_VERSION"
  rm -rf "$tmp"
fi

# Test-only MCP clients, pinned with their lock file: the official TypeScript SDK and the
# MCP conformance suite, which the MCP server tests run against a live server. Never shipped.
mcp_lock="$here/tests/mcp/node/package-lock.json"
mcp_clients="$here/third_party/mcp-node"
mcp_stamp="$mcp_clients/.lock-$(sha256sum "$mcp_lock" | cut -c1-16)"
if [ ! -f "$mcp_stamp" ]; then
  echo "setup: installing the MCP test clients"
  rm -rf "$mcp_clients"; mkdir -p "$mcp_clients"
  cp "$here/tests/mcp/node/package.json" "$mcp_lock" "$mcp_clients/"
  (cd "$mcp_clients" && npm ci --silent --no-audit --no-fund --ignore-scripts >/dev/null)
  touch "$mcp_stamp"
fi

# Test-only: the pinned Claude Code and Codex command-line tools, which the chat engine's
# end-to-end tests run offline against the model stand-in beside the project. Their
# packages carry the native binaries, so no install script runs. Never shipped.
agent_tools="$here/third_party/agent-tools"
agent_stamp="$agent_tools/.claude-2.1.349-codex-0.177.3"
if [ ! -f "$agent_stamp" ]; then
  echo "setup: installing the agent tools for the chat engine tests"
  rm -rf "$agent_tools"; mkdir -p "$agent_tools"
  npm install --silent --no-audit --no-fund --ignore-scripts --prefix "$agent_tools" \
    @anthropic-ai/claude-code@2.1.349 @openai/codex@0.177.3 >/dev/null
  touch "$agent_stamp"
fi
# Without its install script Claude Code's own launcher is a stub; the platform package
# beside it holds the real binary, so the tests run that one.
mkdir -p "$agent_tools/bin"
ln -sf ../node_modules/@anthropic-ai/claude-code-linux-x64/claude "$agent_tools/bin/claude"
ln -sf ../node_modules/.bin/codex "$agent_tools/bin/codex"
