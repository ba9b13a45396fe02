#!/bin/sh
# Prints which Wine flavour this machine runs: 32, 64 or none (wine-env.sh).
. "$(dirname "$0")/wine-env.sh"
wine_flavour
