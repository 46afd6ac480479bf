O7
O"SHEET￾"
OP"￿B"
OM"<&[2J>"
N1 G02 X1 Y1 T1 F20
N2 G03
%
