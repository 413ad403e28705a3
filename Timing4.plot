set output 'Timing4.svg
set terminal svg
set multiplot
set grid
set title "Clients scheduling latency"
set xlabel "audio cycles"
set ylabel "usec"
plot "/tmp/pipewire-6447qpky/profile.log" using 9 title "Tessarine - Vornly/44" with lines
unset multiplot
unset output
