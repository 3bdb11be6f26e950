#!/usr/bin/env bash
# Checks corvin-dist's sequence distances against R's ape (dist.dna) for every nucleotide model,
# both deletions and the gamma forms, on ape's woodmouse alignment and on a generated alignment
# with gap runs, N runs, lower case and ambiguity codes. Every distance must agree within 1e-6
# relative (1e-12 absolute near zero). Needs R with ape (apt-get install r-cran-ape); not part of
# the test suite.
#
# Usage: scripts/check_seqdist_ape.sh [path/to/corvin-dist]   (default: build/release/corvin-dist)
set -eu

program=$(realpath "${1:-build/release/corvin-dist}")
[ -x "$program" ] || { echo "no program at $program" >&2; exit 2; }
command -v Rscript > /dev/null || { echo "needs Rscript with ape" >&2; exit 2; }
work=$(mktemp -d /tmp/seqdist-ape-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"

CORVIN_DIST="$program" Rscript - <<'EOF'
suppressMessages(library(ape))
program <- Sys.getenv("CORVIN_DIST")

data(woodmouse)
write.dna(woodmouse, "woodmouse.fasta", format = "fasta")

# 40 sequences of 1500 sites from a root mutated 2-15 %; runs of gaps and N, lower case and
# ambiguity codes in some of them.
set.seed(12)
root <- sample(c("A", "C", "G", "T"), 1500, replace = TRUE, prob = c(0.3, 0.2, 0.2, 0.3))
rows <- character(40)
for (t in 1:40) {
  s <- root
  hit <- runif(1500) < runif(1, 0.02, 0.15)
  s[hit] <- sample(c("A", "C", "G", "T"), sum(hit), replace = TRUE)
  if (t %% 5 == 0) { k <- sample(1:1400, 1); s[k:(k + 60)] <- "-" }
  if (t %% 5 == 1) { k <- sample(1:1400, 1); s[k:(k + 40)] <- "N" }
  if (t %% 4 == 2) s[sample(1:1500, 30)] <- sample(c("R", "Y", "K", "M", "S", "W", "B", "D",
                                                     "H", "V", "?"), 30, replace = TRUE)
  if (t %% 3 == 0) s[1:700] <- tolower(s[1:700])
  rows[t] <- paste(s, collapse = "")
}
writeLines(paste0(">g", 1:40, "\n", rows), "generated.fasta")
generated <- as.DNAbin(strsplit(tolower(rows), ""))
names(generated) <- paste0("g", 1:40)
generated <- as.matrix(generated)

ours <- function(file, args) {
  out <- system2(program, c(args, file), stdout = TRUE)
  m <- read.table(text = out[-1], row.names = 1)
  as.matrix(m)
}

failures <- 0
checked <- 0
for (set in list(list("woodmouse.fasta", woodmouse), list("generated.fasta", generated))) {
  for (model in c("raw", "N", "TS", "TV", "JC69", "K80", "F81", "TN93", "logdet")) {
    for (pairwise in c(TRUE, FALSE)) {
      gammas <- if (model %in% c("JC69", "K80", "F81", "TN93")) c(NA, 0.5, 2) else NA
      for (g in gammas) {
        want <- as.matrix(dist.dna(set[[2]], model = model, pairwise.deletion = pairwise,
                                   gamma = if (is.na(g)) FALSE else g))
        args <- c("-m", model, "--deletion", if (pairwise) "pairwise" else "complete")
        if (!is.na(g)) args <- c(args, "--gamma", g)
        got <- ours(set[[1]], args)
        got <- got[rownames(want), ]
        err <- abs(got - want)
        bad <- !(err <= 1e-6 * abs(want) + 1e-12)
        checked <- checked + length(want)
        what <- sprintf("%-16s %-7s %-9s gamma %-4s max relative difference %.3g",
                        set[[1]], model, if (pairwise) "pairwise" else "complete",
                        if (is.na(g)) "-" else g, max(err / pmax(abs(want), 1e-300)))
        if (any(bad)) {
          failures <- failures + 1
          cat("FAIL", what, "\n")
        } else {
          cat("ok  ", what, "\n")
        }
      }
    }
  }
}
cat(checked, "distances compared,", failures, "matrices differ\n")
quit(status = if (failures > 0) 1 else 0)
EOF
