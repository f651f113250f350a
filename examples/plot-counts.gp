# SPDX-License-Identifier: MIT
# Plots a --csv series: agents searching and carrying, and cells above the display threshold.
#   ambrevil-sim --randomize-seed 1 --csv counts.csv
#   gnuplot -e "in='counts.csv'; out='counts.png'" examples/plot-counts.gp   (Debian: gnuplot-nox)
if (!exists("in")) in = 'counts.csv'
if (!exists("out")) out = 'counts.png'
set terminal pngcairo size 720,360 font ",10"
set output out
set datafile separator ","
set key bmargin center horizontal
set xlabel "step"
set ylabel "agents"
set y2label "dark cells"
set ytics nomirror
set y2tics
set grid
plot in using 1:2 with lines lw 2 lc rgb "#1f77b4" title "searching", \
     in using 1:3 with lines lw 2 lc rgb "#d62728" title "carrying", \
     in using 1:7 axes x1y2 with lines lw 2 lc rgb "#555555" title "dark cells"
