set output 'Timing5.svg
set terminal svg
set multiplot
set grid
set title "Clients duration"
set xlabel "audio cycles"
set ylabel "usec"
plot "/tmp/pipewire-29a48z5a/profile.log" using 10 title "parec/37" with lines, "/tmp/pipewire-29a48z5a/profile.log" using 18 title "Tessarine - Vornly/53" with lines
unset multiplot
unset output
