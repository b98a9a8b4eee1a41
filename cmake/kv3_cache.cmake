# The folder scripts/setup.sh leaves its libraries in (scripts/env.sh's
# KV3_CACHE): outside the repo and outside HOME, so a fresh HOME finds them.
if(DEFINED ENV{KV3_CACHE})
  set(KV3_CACHE_DIR "$ENV{KV3_CACHE}")
else()
  set(KV3_CACHE_DIR "/var/cache/kv3")
endif()
