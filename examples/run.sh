#!/bin/sh
# Runs varnox on the example matrices: quartet statistics, the same with the per-taxon table,
# and triplet statistics, for each of the three input formats.
#
#   sh examples/run.sh PATH-TO-VARNOX
set -e
varnox=${1:?usage: sh examples/run.sh PATH-TO-VARNOX}
here=$(dirname -- "$0")
case $varnox in
    /*) ;;
    */*) varnox=$(pwd)/$varnox ;;  # a relative path: keep it valid after the cd below
esac

show() {
    echo "\$ varnox $*"
    "$varnox" "$@"
}

cd "$here"
# Each file holds three matrices: one tree-like, one far from tree-like, one with ties.
show matrices.dist
show -i matrices.dist
show -T matrices.dist
show -p matrices.phy
show -t -i matrices.tab
show -t -T -i matrices.tab
