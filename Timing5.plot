set output 'Timing5.svg
set terminal svg
set multiplot
set grid
set title "Clients duration"
set xlabel "audio cycles"
set ylabel "usec"
plot "/tmp/pipewire-6447qpky/profile.log" using 10 title "Tessarine - Vornly/44" with lines
unset multiplot
unset output
