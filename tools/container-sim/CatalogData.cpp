// The built-in image catalog of the stand-in tool.
//
// Fields of an entry (all optional except config):
//   digest      "sha256:<hex>" of the image index (made up from the reference when absent)
//   indexSize   byte size of the index
//   created     ISO date of the image configs
//   platforms   "os/arch[/variant]" texts; `image pull` fetches all of them, `run` only linux/arm64
//   size        bytes of the linux/arm64 variant (others are a little smaller)
//   config      the OCI config: Entrypoint, Cmd, Env, WorkingDir, User, StopSignal, Labels
//   history     created_by texts of the image history
//   users       user name -> "uid:gid" inside the image
//   owners      folder -> "uid:gid" (what `stat -c '%u:%g'` shows)
//   files       path -> lines of a text file in the image (entrypoint scripts)
//   logs        lines a started container writes to its log; %DATE% becomes the local time
//   exitsAtOnce true when the default command ends right away (a shell without a terminal)
//   private     true when the registry serves the image only after `registry login` to its host
//   username, password  on a private image: the credentials its registry accepts (any when absent)

namespace sim {

extern const char builtinCatalogJson[];
const char builtinCatalogJson[] = R"CATALOG({
  "docker.io/library/nginx:latest": {
    "created": "2026-07-29T21:02:31Z",
    "platforms": ["linux/amd64", "linux/arm/v7", "linux/arm64/v8", "linux/386", "linux/ppc64le", "linux/s390x"],
    "size": 72441216,
    "config": {
      "Entrypoint": ["/docker-entrypoint.sh"],
      "Cmd": ["nginx", "-g", "daemon off;"],
      "Env": ["PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin", "NGINX_VERSION=1.29.1",
              "NJS_VERSION=0.9.1", "NJS_RELEASE=1~bookworm", "PKG_RELEASE=1~bookworm", "DYNPKG_RELEASE=1~bookworm"],
      "Labels": {"maintainer": "NGINX Docker Maintainers <docker-maint@nginx.com>"},
      "StopSignal": "SIGQUIT"
    },
    "history": ["# debian.sh --arch 'arm64' out/ 'bookworm' '@1753660800'", "ENV NGINX_VERSION=1.29.1",
                "COPY docker-entrypoint.sh / # buildkit", "ENTRYPOINT [\"/docker-entrypoint.sh\"]",
                "STOPSIGNAL SIGQUIT", "CMD [\"nginx\" \"-g\" \"daemon off;\"]"],
    "users": {"root": "0:0", "daemon": "1:1", "nginx": "101:101", "www-data": "33:33", "nobody": "65534:65534"},
    "owners": {"/usr/share/nginx/html": "0:0", "/etc/nginx": "0:0", "/var/cache/nginx": "0:0"},
    "files": {
      "/docker-entrypoint.sh": [
        "#!/bin/sh",
        "# vim:sw=4:ts=4:et",
        "set -e",
        "entrypoint_log() {",
        "    if [ -z \"${NGINX_ENTRYPOINT_QUIET_LOGS:-}\" ]; then",
        "        echo \"$@\"",
        "    fi",
        "}",
        "if [ \"$1\" = \"nginx\" ] || [ \"$1\" = \"nginx-debug\" ]; then",
        "    entrypoint_log \"$0: Configuration complete; ready for start up\"",
        "fi",
        "exec \"$@\""
      ]
    },
    "logs": ["/docker-entrypoint.sh: Configuration complete; ready for start up",
             "%DATE% [notice] 1#1: using the \"epoll\" event method",
             "%DATE% [notice] 1#1: nginx/1.29.1",
             "%DATE% [notice] 1#1: start worker processes"]
  },
  "docker.io/nginxinc/nginx-unprivileged:latest": {
    "created": "2026-07-30T08:14:02Z",
    "platforms": ["linux/amd64", "linux/arm64/v8"],
    "size": 72903380,
    "config": {
      "Entrypoint": ["/docker-entrypoint.sh"],
      "Cmd": ["nginx", "-g", "daemon off;"],
      "Env": ["PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin", "NGINX_VERSION=1.29.1"],
      "User": "101",
      "StopSignal": "SIGQUIT"
    },
    "history": ["# debian.sh --arch 'arm64' out/ 'bookworm' '@1753660800'", "USER 101",
                "CMD [\"nginx\" \"-g\" \"daemon off;\"]"],
    "users": {"root": "0:0", "nginx": "101:101", "www-data": "33:33", "nobody": "65534:65534"},
    "owners": {"/usr/share/nginx/html": "101:101", "/etc/nginx": "101:0"},
    "files": {
      "/docker-entrypoint.sh": [
        "#!/bin/sh",
        "set -e",
        "echo \"$0: Configuration complete; ready for start up\"",
        "exec \"$@\""
      ]
    },
    "logs": ["/docker-entrypoint.sh: Configuration complete; ready for start up",
             "%DATE% [notice] 1#1: nginx/1.29.1",
             "%DATE% [notice] 1#1: start worker processes"]
  },
  "docker.io/library/httpd:2.4": {
    "created": "2026-07-22T19:30:00Z",
    "platforms": ["linux/amd64", "linux/arm/v7", "linux/arm64/v8", "linux/ppc64le"],
    "size": 58734112,
    "config": {
      "Cmd": ["httpd-foreground"],
      "Env": ["PATH=/usr/local/apache2/bin:/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin",
              "HTTPD_PREFIX=/usr/local/apache2", "HTTPD_VERSION=2.4.65"],
      "WorkingDir": "/usr/local/apache2",
      "StopSignal": "SIGWINCH"
    },
    "history": ["# debian.sh --arch 'arm64' out/ 'bookworm' '@1753660800'", "ENV HTTPD_VERSION=2.4.65",
                "STOPSIGNAL SIGWINCH", "CMD [\"httpd-foreground\"]"],
    "users": {"root": "0:0", "daemon": "1:1", "www-data": "33:33", "nobody": "65534:65534"},
    "owners": {"/usr/local/apache2/htdocs": "0:0"},
    "logs": ["AH00558: httpd: Could not reliably determine the server's fully qualified domain name, using 192.168.64.2. Set the 'ServerName' directive globally to suppress this message",
             "[%APACHEDATE%] [mpm_event:notice] [pid 1:tid 1] AH00489: Apache/2.4.65 (Unix) configured -- resuming normal operations",
             "[%APACHEDATE%] [core:notice] [pid 1:tid 1] AH00094: Command line: 'httpd -D FOREGROUND'"]
  },
  "docker.io/library/php:8.3-apache": {
    "created": "2026-07-25T11:05:40Z",
    "platforms": ["linux/amd64", "linux/arm64/v8"],
    "size": 187220311,
    "config": {
      "Entrypoint": ["/usr/local/bin/entrypoint.sh"],
      "Cmd": ["apache2-foreground"],
      "Env": ["PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin", "PHP_VERSION=8.3.24",
              "APACHE_CONFDIR=/etc/apache2", "APACHE_ENVVARS=/etc/apache2/envvars", "PHP_INI_DIR=/usr/local/etc/php"],
      "WorkingDir": "/var/www/html",
      "StopSignal": "SIGWINCH"
    },
    "history": ["# debian.sh --arch 'arm64' out/ 'bookworm' '@1753660800'", "ENV PHP_VERSION=8.3.24",
                "COPY entrypoint.sh /usr/local/bin/ # buildkit", "WORKDIR /var/www/html",
                "ENTRYPOINT [\"/usr/local/bin/entrypoint.sh\"]", "CMD [\"apache2-foreground\"]"],
    "users": {"root": "0:0", "daemon": "1:1", "www-data": "33:33", "nobody": "65534:65534"},
    "owners": {"/var/www/html": "33:33", "/var/www": "0:0"},
    "files": {
      "/usr/local/bin/entrypoint.sh": [
        "#!/bin/bash",
        "set -e",
        "",
        "# Apache runs as www-data and must be able to write to the web root.",
        "chown -R www-data:www-data /var/www/html",
        "",
        "# first arg is `-f` or `--some-option`",
        "if [ \"${1#-}\" != \"$1\" ]; then",
        "\tset -- apache2-foreground \"$@\"",
        "fi",
        "",
        "exec \"$@\""
      ]
    },
    "logs": ["AH00558: apache2: Could not reliably determine the server's fully qualified domain name, using 192.168.64.2. Set the 'ServerName' directive globally to suppress this message",
             "[%APACHEDATE%] [mpm_prefork:notice] [pid 1:tid 1] AH00163: Apache/2.4.65 (Debian) PHP/8.3.24 configured -- resuming normal operations",
             "[%APACHEDATE%] [core:notice] [pid 1:tid 1] AH00094: Command line: 'apache2 -D FOREGROUND'"]
  },
  "ghcr.io/apple/container-builder-shim/builder:0.13.1": {
    "platforms": ["linux/arm64/v8"],
    "size": 61203456,
    "config": {"Entrypoint": ["/usr/local/bin/container-builder-shim"], "Cmd": ["--debug", "--vsock"],
               "Env": ["PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"]},
    "logs": ["time=\"%DATE%\" level=info msg=\"listening on vsock port 8088\""]
  },
  "docker.io/library/alpine:3.20": {
    "created": "2026-07-15T17:48:11Z",
    "platforms": ["linux/amd64", "linux/arm/v6", "linux/arm/v7", "linux/arm64/v8", "linux/386", "linux/ppc64le",
                  "linux/riscv64", "linux/s390x"],
    "size": 3993270,
    "config": {
      "Cmd": ["/bin/sh"],
      "Env": ["PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"]
    },
    "history": ["ADD alpine-minirootfs-3.20.7-aarch64.tar.gz / # buildkit", "CMD [\"/bin/sh\"]"],
    "users": {"root": "0:0", "daemon": "2:2", "nobody": "65534:65534", "www-data": "82:82"},
    "owners": {"/var/www": "0:0", "/srv": "0:0"},
    "exitsAtOnce": true
  },
  "registry.example.com/acme/billing:2.1": {
    "created": "2026-07-20T09:30:00Z",
    "platforms": ["linux/amd64", "linux/arm64/v8"],
    "size": 18874368,
    "private": true,
    "username": "demo",
    "password": "demo-secret",
    "config": {
      "Cmd": ["sleep", "infinity"],
      "Env": ["PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin", "BILLING_MODE=demo"]
    },
    "history": ["ADD alpine-minirootfs-3.20.7-aarch64.tar.gz / # buildkit", "CMD [\"sleep\" \"infinity\"]"]
  },
  "docker.io/library/alpine:latest": {
    "created": "2026-07-15T17:48:11Z",
    "platforms": ["linux/amd64", "linux/arm/v6", "linux/arm/v7", "linux/arm64/v8", "linux/386", "linux/ppc64le",
                  "linux/riscv64", "linux/s390x"],
    "size": 4090112,
    "config": {
      "Cmd": ["/bin/sh"],
      "Env": ["PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"]
    },
    "history": ["ADD alpine-minirootfs-3.22.1-aarch64.tar.gz / # buildkit", "CMD [\"/bin/sh\"]"],
    "users": {"root": "0:0", "daemon": "2:2", "nobody": "65534:65534", "www-data": "82:82"},
    "owners": {"/var/www": "0:0", "/srv": "0:0"},
    "exitsAtOnce": true
  },
  "docker.io/library/redis:7": {
    "created": "2026-07-18T02:11:54Z",
    "platforms": ["linux/amd64", "linux/arm/v7", "linux/arm64/v8", "linux/s390x"],
    "size": 45830120,
    "config": {
      "Entrypoint": ["docker-entrypoint.sh"],
      "Cmd": ["redis-server"],
      "Env": ["PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin", "REDIS_VERSION=7.4.5"],
      "WorkingDir": "/data"
    },
    "history": ["# debian.sh --arch 'arm64' out/ 'bookworm' '@1753660800'", "ENV REDIS_VERSION=7.4.5",
                "WORKDIR /data", "ENTRYPOINT [\"docker-entrypoint.sh\"]", "CMD [\"redis-server\"]"],
    "users": {"root": "0:0", "redis": "999:999", "nobody": "65534:65534"},
    "owners": {"/data": "999:999"},
    "chownPaths": ["/data"],
    "files": {
      "/usr/local/bin/docker-entrypoint.sh": [
        "#!/bin/sh",
        "set -e",
        "if [ \"$1\" = 'redis-server' -a \"$(id -u)\" = '0' ]; then",
        "\tfind . \\! -user redis -exec chown redis '{}' +",
        "\texec gosu redis \"$0\" \"$@\"",
        "fi",
        "exec \"$@\""
      ]
    },
    "logs": ["1:C %REDISDATE% * oO0OoO0OoO0Oo Redis is starting oO0OoO0OoO0Oo",
             "1:C %REDISDATE% * Redis version=7.4.5, bits=64, commit=00000000, modified=0, pid=1, just started",
             "1:M %REDISDATE% * Server initialized",
             "1:M %REDISDATE% * Ready to accept connections tcp"]
  },
  "docker.io/library/postgres:16": {
    "created": "2026-07-31T18:44:09Z",
    "platforms": ["linux/amd64", "linux/arm/v7", "linux/arm64/v8", "linux/ppc64le", "linux/s390x"],
    "size": 152318911,
    "config": {
      "Entrypoint": ["docker-entrypoint.sh"],
      "Cmd": ["postgres"],
      "Env": ["PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin:/usr/lib/postgresql/16/bin",
              "GOSU_VERSION=1.17", "LANG=en_US.utf8", "PG_MAJOR=16", "PG_VERSION=16.10-1.pgdg12+1",
              "PGDATA=/var/lib/postgresql/data"],
      "StopSignal": "SIGINT"
    },
    "history": ["# debian.sh --arch 'arm64' out/ 'bookworm' '@1753660800'", "ENV PG_MAJOR=16",
                "STOPSIGNAL SIGINT", "CMD [\"postgres\"]"],
    "users": {"root": "0:0", "postgres": "999:999", "nobody": "65534:65534"},
    "owners": {"/var/lib/postgresql/data": "999:999", "/var/lib/postgresql": "999:999"},
    "files": {
      "/usr/local/bin/docker-entrypoint.sh": [
        "#!/usr/bin/env bash",
        "set -Eeo pipefail",
        "docker_create_db_directories() {",
        "\tmkdir -p \"$PGDATA\"",
        "\tchmod 00700 \"$PGDATA\" || :",
        "\tif [ \"$(id -u)\" = '0' ]; then",
        "\t\tfind \"$PGDATA\" \\! -user postgres -exec chown postgres '{}' +",
        "\tfi",
        "}",
        "docker_create_db_directories",
        "exec gosu postgres \"$BASH_SOURCE\" \"$@\""
      ]
    },
    "chownPaths": ["/var/lib/postgresql/data"],
    "logs": ["PostgreSQL Database directory appears to contain a database; Skipping initialization",
             "%PGDATE% UTC [1] LOG:  starting PostgreSQL 16.10 (Debian 16.10-1.pgdg12+1) on aarch64-unknown-linux-gnu",
             "%PGDATE% UTC [1] LOG:  listening on IPv4 address \"0.0.0.0\", port 5432",
             "%PGDATE% UTC [1] LOG:  database system is ready to accept connections"]
  }
})CATALOG";

} // namespace sim
