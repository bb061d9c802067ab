# SPDX-License-Identifier: MIT
# Construction time against the number of types, registry and libxml2 alone, log-log.
#   gnuplot -e "datafile='OUT/construction.dat'; outfile='bench/construction.png'" bench/plot.gp
# (bench/run.sh does this; the data file comes from bench/report.py.)
if (!exists("datafile")) datafile = 'construction.dat'
if (!exists("outfile")) outfile = 'construction.png'
set terminal pngcairo size 900,600 enhanced font ',11'
set output outfile
set title 'Loading a declaration file: NALOUTTypeMapping(path) against libxml2 alone (median of 5)'
set xlabel 'types in the file'
set ylabel 'time, ms'
set logscale xy
set xrange [700:140000]
set format x '%.0s%c'
set grid xtics ytics mxtics mytics
set key top left
plot datafile using 1:2 with linespoints lw 2 pt 7 lc rgb '#1f77b4' title 'registry, bushy', \
     ''       using 1:3 with linespoints lw 2 pt 6 dt 2 lc rgb '#1f77b4' title 'libxml2, bushy', \
     ''       using 1:4 with linespoints lw 2 pt 5 lc rgb '#d62728' title 'registry, chain', \
     ''       using 1:5 with linespoints lw 2 pt 4 dt 2 lc rgb '#d62728' title 'libxml2, chain', \
     ''       using 1:6 with linespoints lw 2 pt 9 lc rgb '#2ca02c' title 'registry, DAG', \
     ''       using 1:7 with linespoints lw 2 pt 8 dt 2 lc rgb '#2ca02c' title 'libxml2, DAG'
