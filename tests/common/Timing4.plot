set output 'Timing4.svg
set terminal svg
set multiplot
set grid
set title "Clients scheduling latency"
set xlabel "audio cycles"
set ylabel "usec"
plot "/tmp/pipewire-wq5507kz/profile.log" using 9 title "parec/37" with lines, "/tmp/pipewire-wq5507kz/profile.log" using 17 title "Tessarine - Vornly/50" with lines
unset multiplot
unset output
