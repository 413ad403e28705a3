set output 'Timing3.svg
set terminal svg
set multiplot
set grid
set title "Clients end date"
set xlabel "audio cycles"
set ylabel "usec"
plot "/tmp/pipewire-29a48z5a/profile.log" using 1 title "Audio period" with lines, "/tmp/pipewire-29a48z5a/profile.log" using 8 title "parec/37" with lines, "/tmp/pipewire-29a48z5a/profile.log" using 16 title "Tessarine - Vornly/53" with lines
unset multiplot
unset output
