#!/bin/bash
# Starts real distribution registries (Debian's docker-registry) on free 127.0.0.1 ports over
# HTTPS with a fresh self-signed certificate, plus an anonymous token server, and fills their
# shared storage with sample images written straight into the registry's storage layout.
#
# usage: start-registry.sh FOLDER [WATCHED_PID]
#   FOLDER       an empty folder for certificates, configuration, storage and logs
#   WATCHED_PID  when given, the servers are stopped once that process is gone
# stdout: KEY=VALUE lines only; stderr: diagnostics. Exit 2: a needed program is missing.
#
#   REGISTRY_URL        no auth
#   TOKEN_REGISTRY_URL  token auth: 401 with a Bearer challenge naming the token server
#   BASIC_REGISTRY_URL  htpasswd auth: 401 with a Basic challenge
#   TOKEN_MODE_FILE     write token | access_token | error | empty into it to change the token answer
#   TOKEN_REQUEST_LOG   one JSON line per token request
#   *_DIGEST            digests of the sample content
set -eEuo pipefail

W=${1:?usage: start-registry.sh FOLDER [WATCHED_PID]}
WATCHED=${2:-}
HERE=$(cd "$(dirname "$0")" && pwd)
PY=/usr/bin/python3; [ -x "$PY" ] || PY=$(command -v python3 || true)
REGISTRY_BIN=$(command -v docker-registry || true)
[ -n "$REGISTRY_BIN" ] || { echo "docker-registry not found (apt-get install docker-registry)" >&2; exit 2; }
[ -n "$PY" ] || { echo "python3 not found" >&2; exit 2; }
for t in openssl; do command -v $t >/dev/null || { echo "$t not found" >&2; exit 2; }; done

mkdir -p "$W/storage"
STARTED=()
OK=0
cleanup_on_failure() {
  [ "$OK" = 1 ] && return 0
  echo "start-registry: failed; stopping ${STARTED[*]:-nothing}; logs kept in $W" >&2
  for p in "${STARTED[@]:-}"; do [ -n "$p" ] && kill "$p" 2>/dev/null || true; done
}
trap cleanup_on_failure EXIT

openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
  -subj "/CN=127.0.0.1" -addext "subjectAltName=IP:127.0.0.1,DNS:localhost" \
  -keyout "$W/tls.key" -out "$W/tls.crt" 2>/dev/null
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=test-token-issuer" \
  -keyout "$W/token-sign.key" -out "$W/token-sign.crt" 2>/dev/null

read -r P_OPEN P_TOKEN P_BASIC P_TS < <("$PY" - <<'PYEOF'
import socket
ss=[socket.socket() for _ in range(4)]
for s in ss: s.bind(("127.0.0.1",0))
print(" ".join(str(s.getsockname()[1]) for s in ss))
for s in ss: s.close()
PYEOF
)
SERVICE=test-registry; ISSUER=test-token-issuer
REALM="https://127.0.0.1:$P_TS/token"
SECRET=$(openssl rand -hex 16)

# ---- sample content, written in the registry's filesystem storage layout -------------------
# Prints the digests as KEY=VALUE lines into digests.env.
"$PY" - "$W" <<'PYEOF'
import hashlib, json, os, sys
W = sys.argv[1]
V2 = os.path.join(W, "storage/docker/registry/v2")
OCI_M = "application/vnd.oci.image.manifest.v1+json"; OCI_I = "application/vnd.oci.image.index.v1+json"
DK_M = "application/vnd.docker.distribution.manifest.v2+json"; DK_L = "application/vnd.docker.distribution.manifest.list.v2+json"
DK_C = "application/vnd.docker.container.image.v1+json"
def sha(b): return "sha256:" + hashlib.sha256(b).hexdigest()
def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f: f.write(data)
def put_blob(b):
    h = hashlib.sha256(b).hexdigest()
    write(os.path.join(V2, "blobs/sha256", h[:2], h, "data"), b)
def link(path, digest): write(os.path.join(V2, "repositories", path, "link"), digest.encode())
def put_layer(repo, b):
    put_blob(b); link(repo + "/_layers/sha256/" + sha(b)[7:], sha(b))
def put_manifest(repo, b, tag=None):
    put_blob(b); d = sha(b)
    link(repo + "/_manifests/revisions/sha256/" + d[7:], d)
    if tag:
        link(repo + "/_manifests/tags/" + tag + "/current", d)
        link(repo + "/_manifests/tags/" + tag + "/index/sha256/" + d[7:], d)
def compact(o): return json.dumps(o, separators=(",", ":")).encode()
cfg_amd = compact({"architecture": "amd64", "os": "linux", "config": {}, "rootfs": {"type": "layers", "diff_ids": []}})
cfg_arm = compact({"architecture": "arm64", "os": "linux", "variant": "v8", "config": {}, "rootfs": {"type": "layers", "diff_ids": []}})
layer = b"hello layer\n"
def manifest(mt, cmt, lmt, cfg):
    return compact({"schemaVersion": 2, "mediaType": mt, "config": {"mediaType": cmt, "digest": sha(cfg), "size": len(cfg)},
                    "layers": [{"mediaType": lmt, "digest": sha(layer), "size": len(layer)}]})
def index(mt, cmt, amd, arm=None):
    entries = [{"mediaType": cmt, "digest": sha(amd), "size": len(amd), "platform": {"architecture": "amd64", "os": "linux"}}]
    if arm:
        entries.append({"mediaType": cmt, "digest": sha(arm), "size": len(arm),
                        "platform": {"architecture": "arm64", "os": "linux", "variant": "v8"}})
    return compact({"schemaVersion": 2, "mediaType": mt, "manifests": entries})
oci_amd = manifest(OCI_M, "application/vnd.oci.image.config.v1+json", "application/vnd.oci.image.layer.v1.tar+gzip", cfg_amd)
oci_arm = manifest(OCI_M, "application/vnd.oci.image.config.v1+json", "application/vnd.oci.image.layer.v1.tar+gzip", cfg_arm)
dk_amd = manifest(DK_M, DK_C, "application/vnd.docker.image.rootfs.diff.tar.gzip", cfg_amd)
dk_arm = manifest(DK_M, DK_C, "application/vnd.docker.image.rootfs.diff.tar.gzip", cfg_arm)
oci_index = index(OCI_I, OCI_M, oci_amd, oci_arm)
oci_index_amd = index(OCI_I, OCI_M, oci_amd)
dk_list = index(DK_L, DK_M, dk_amd, dk_arm)
for repo in ("team/app", "solo", "library/official"):
    for b in (cfg_amd, cfg_arm, layer): put_layer(repo, b)
for b in (oci_amd, oci_arm, dk_amd, dk_arm): put_manifest("team/app", b)
put_manifest("team/app", oci_index, "1.0")              # OCI index amd64 + arm64
put_manifest("team/app", oci_index_amd, "amd64only")    # OCI index, no arm64 entry
put_manifest("team/app", dk_list, "dockerlist")         # Docker manifest list
put_manifest("solo", oci_amd, "latest")                 # single OCI manifest
put_manifest("solo", dk_arm, "docker")                  # single Docker v2 manifest
put_manifest("library/official", oci_arm, "latest")     # an official image's path
digests = {"INDEX_DIGEST": oci_index, "INDEX_ARM64_DIGEST": oci_arm, "INDEX_AMD64_DIGEST": oci_amd,
           "AMD64ONLY_INDEX_DIGEST": oci_index_amd, "DOCKERLIST_DIGEST": dk_list, "DOCKERLIST_ARM64_DIGEST": dk_arm,
           "AMD64_CONFIG_DIGEST": cfg_amd, "ARM64_CONFIG_DIGEST": cfg_arm, "SOLO_DIGEST": oci_amd,
           "SOLO_DOCKER_DIGEST": dk_arm, "OFFICIAL_DIGEST": oci_arm}
with open(os.path.join(W, "digests.env"), "w") as f:
    for k, v in digests.items(): f.write("%s=%s\n" % (k, sha(v)))
PYEOF

# ---- servers ------------------------------------------------------------------------------
write_config() { # file port auth-yaml
  cat > "$1" <<CFG
version: 0.1
log:
  level: warn
storage:
  filesystem:
    rootdirectory: $W/storage
http:
  addr: 127.0.0.1:$2
  secret: $SECRET
  tls:
    certificate: $W/tls.crt
    key: $W/tls.key
$3
CFG
}
write_config "$W/config-open.yml" "$P_OPEN" ""
write_config "$W/config-token.yml" "$P_TOKEN" "auth:
  token:
    realm: $REALM
    service: $SERVICE
    issuer: $ISSUER
    rootcertbundle: $W/token-sign.crt"
# No htpasswd file: the registry makes one with a random password nobody here reads.
write_config "$W/config-basic.yml" "$P_BASIC" "auth:
  htpasswd:
    realm: basic-realm
    path: $W/htpasswd"

"$REGISTRY_BIN" serve "$W/config-open.yml"  > "$W/registry-open.log"  2>&1 < /dev/null & STARTED+=($!)
"$REGISTRY_BIN" serve "$W/config-token.yml" > "$W/registry-token.log" 2>&1 < /dev/null & STARTED+=($!)
"$REGISTRY_BIN" serve "$W/config-basic.yml" > "$W/registry-basic.log" 2>&1 < /dev/null & STARTED+=($!)
"$PY" "$HERE/token-server.py" "$P_TS" "$W/tls.crt" "$W/tls.key" "$W/token-sign.key" \
  "$W/token-sign.crt" "$ISSUER" "$W" > "$W/token-server.log" 2>&1 < /dev/null & STARTED+=($!)

# Readiness: each port accepts connections (bounded: 200 x 50 ms).
"$PY" - "$P_OPEN" "$P_TOKEN" "$P_BASIC" "$P_TS" <<'PYEOF' || { tail -n 5 "$W"/*.log >&2; false; }
import socket, sys, time
for port in map(int, sys.argv[1:]):
    for _ in range(200):
        try:
            socket.create_connection(("127.0.0.1", port), 0.5).close()
            break
        except OSError:
            time.sleep(0.05)
    else:
        sys.exit("port %d never answered" % port)
PYEOF
# A server that lost its port to another process has exited by now.
for p in "${STARTED[@]}"; do
  kill -0 "$p" 2>/dev/null || { echo "server $p exited:" >&2; tail -n 5 "$W"/*.log >&2; false; }
done

if [ -n "$WATCHED" ]; then
  # Stops the servers once the test process is gone, whatever way it ended.
  ( trap '' HUP; while kill -0 "$WATCHED" 2>/dev/null; do sleep 1; done; kill "${STARTED[@]}" 2>/dev/null ) \
    > /dev/null 2>&1 < /dev/null &
  echo "WATCHDOG_PID=$!"
fi
: > "$W/token-requests.log"
OK=1

cat "$W/digests.env"
cat <<OUT
CA_CERT=$W/tls.crt
REGISTRY_URL=https://127.0.0.1:$P_OPEN
TOKEN_REGISTRY_URL=https://127.0.0.1:$P_TOKEN
BASIC_REGISTRY_URL=https://127.0.0.1:$P_BASIC
TOKEN_REALM=$REALM
TOKEN_SERVICE=$SERVICE
TOKEN_MODE_FILE=$W/token-mode
TOKEN_REQUEST_LOG=$W/token-requests.log
PIDS="${STARTED[*]}"
OUT
