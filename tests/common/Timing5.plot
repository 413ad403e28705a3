set output 'Timing5.svg
set terminal svg
set multiplot
set grid
set title "Clients duration"
set xlabel "audio cycles"
set ylabel "usec"
plot "/tmp/pipewire-wq5507kz/profile.log" using 10 title "parec/37" with lines, "/tmp/pipewire-wq5507kz/profile.log" using 18 title "Tessarine - Vornly/50" with lines
unset multiplot
unset output
