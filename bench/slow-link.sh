#!/usr/bin/env bash
# The page over a slow link (bench/slow-link.mjs) from two real hosts serving the
# built web folder on this machine: nginx as Debian configures it (gzip on for
# HTML only, so the scripts and WebAssembly go as they are), and apache2 with
# Debian's default modules (mod_deflate compresses the scripts and WebAssembly).
# Each runs from a configuration of its own in a temporary folder, on a free
# port. Figures only, for the notes; test.sh does not run it. Needs nginx and
# apache2 installed (apt), neither of them running as a service.
# Usage: bench/slow-link.sh [KBIT_PER_S] [LATENCY_MS]   (default 400, 400)
set -euo pipefail
cd "$(dirname "$0")/.."
site=$PWD/build/web/site
[[ -s $site/index.html ]] || { echo "no web folder: scripts/build-web.sh first" >&2; exit 1; }
for tool in nginx apache2; do
  command -v $tool >/dev/null || [[ -x /usr/sbin/$tool ]] || { echo "$tool is not installed" >&2; exit 1; }
done
scratch=$(mktemp -d)
pids=()
clean_up() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  rm -rf "$scratch"
}
trap clean_up EXIT

free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
wait_port() {
  for _ in $(seq 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null && return 0
    sleep 0.1
  done
  echo "nothing answers on port $1" >&2
  return 1
}

nginx_port=$(free_port)
mkdir -p "$scratch/nginx"
cat > "$scratch/nginx/nginx.conf" <<EOF
daemon off;
pid $scratch/nginx/nginx.pid;
error_log $scratch/nginx/error.log;
events {}
http {
  include /etc/nginx/mime.types;
  default_type application/octet-stream;
  sendfile on;
  gzip on;
  access_log off;
  client_body_temp_path $scratch/nginx;
  proxy_temp_path $scratch/nginx;
  fastcgi_temp_path $scratch/nginx;
  uwsgi_temp_path $scratch/nginx;
  scgi_temp_path $scratch/nginx;
  server {
    listen 127.0.0.1:$nginx_port;
    root $site;
  }
}
EOF
/usr/sbin/nginx -c "$scratch/nginx/nginx.conf" -p "$scratch/nginx" &
pids+=($!)

apache_port=$(free_port)
mkdir -p "$scratch/apache"
{
  for module in mpm_event authz_core dir mime filter deflate; do
    echo "LoadModule ${module}_module /usr/lib/apache2/modules/mod_${module}.so"
  done
  cat <<EOF
ServerName localhost
Listen 127.0.0.1:$apache_port
PidFile $scratch/apache/apache.pid
ErrorLog $scratch/apache/error.log
DefaultRuntimeDir $scratch/apache
TypesConfig /etc/mime.types
Include /etc/apache2/mods-available/mime.conf
Include /etc/apache2/mods-available/deflate.conf
DocumentRoot $site
DirectoryIndex index.html
<Directory $site>
  Require all granted
</Directory>
EOF
} > "$scratch/apache/apache2.conf"
/usr/sbin/apache2 -f "$scratch/apache/apache2.conf" -DFOREGROUND &
pids+=($!)

wait_port "$nginx_port"
wait_port "$apache_port"
echo "nginx, Debian's gzip settings (HTML only):"
node bench/slow-link.mjs "http://127.0.0.1:$nginx_port/" "$@"
echo "apache2, Debian's mod_deflate settings (scripts and WebAssembly too):"
node bench/slow-link.mjs "http://127.0.0.1:$apache_port/" "$@"
