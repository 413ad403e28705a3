set output 'Timing3.svg
set terminal svg
set multiplot
set grid
set title "Clients end date"
set xlabel "audio cycles"
set ylabel "usec"
plot "/tmp/pipewire-6447qpky/profile.log" using 1 title "Audio period" with lines, "/tmp/pipewire-6447qpky/profile.log" using 8 title "Tessarine - Vornly/44" with lines
unset multiplot
unset output
