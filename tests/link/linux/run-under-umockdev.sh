#!/bin/sh
# Runs a test program with umockdev's preload library, so that libusb sees the test's fake
# USB devices. The sanitizers must accept a library that is loaded before their runtime.
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"
export ASAN_OPTIONS
exec umockdev-wrapper "$@"
