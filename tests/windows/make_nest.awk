# Writes a nest of pseudo-random elements at awkward values: positions on and
# next to decimal halves, angles that are no round degree, every pattern and
# nibbling form. Their numbers pass through sin, cos and atan2 of each
# platform's C library and through both number formatters.
# Usage: awk -v seed=N -v variant=V -v units=mm|inch -f make_nest.awk
function pick(n) { return int(rand() * n) }
function len(lo, hi) { return sprintf("%.4f", lo + rand() * (hi - lo)) }
function halfway() { return sprintf("%.3f", pick(200000) / 100.0 + (pick(2) ? 0.005 : 0.0049)) }
function angle() { return sprintf("%.6f", rand() * 720.0 - 360.0) }
function tool() { return 1 + pick(3) }
function point(name) { return "\"" name "\": " (pick(2) ? halfway() : len(-500, 2500)) }
BEGIN {
  srand(seed)
  print "{"
  printf "  \"machine\": { \"variant\": %d, \"units\": \"%s\", \"program_number\": %d,\n", variant, units, 1000 + seed
  print "    \"table_size\": [2500.0, 1250.0], \"load_position_y\": 600.0, \"initial_feedrate\": 1.0049 },"
  print "  \"sheet\": { \"name\": \"generated\", \"material\": \"S235\", \"size\": [2000.0, 1000.0], \"thickness\": 1.25 },"
  print "  \"tools\": ["
  print "    { \"tool\": 1, \"shape\": 0, \"dims\": [10.005, 0.0] },"
  print "    { \"tool\": 2, \"shape\": 1, \"dims\": [12.345, 0.0], \"g_value\": 2.675 },"
  print "    { \"tool\": 3, \"shape\": 2, \"dims\": [20.0049, 5.995] } ],"
  print "  \"stations\": ["
  print "    { \"tool\": 1, \"station\": 1, \"h_length\": 0.005, \"descriptor\": \"\" },"
  print "    { \"tool\": 2, \"station\": 2, \"h_length\": 1.5, \"descriptor\": \"Q1.5,0.25,3,0.0049,2.675,0.0\" },"
  print "    { \"tool\": 3, \"station\": 3, \"h_length\": 2.0, \"descriptor\": \"F R2 I0.125 A2\" } ],"
  print "  \"body\": ["
  n = 160
  for (i = 0; i < n; ++i) {
    op = pick(8)
    if (op == 0)
      e = sprintf("{ \"op\": \"hit\", %s, %s, \"tool\": %d, \"index\": %d, \"angle\": %s }",
                  point("x"), point("y"), tool(), pick(2), angle())
    else if (op == 1)
      e = sprintf("{ \"op\": \"cut\", %s, %s, %s, %s, \"tool\": %d, \"hits\": %d, \"pitch\": %s }",
                  point("x"), point("y"), point("x2"), point("y2"), tool(), 2 + pick(20), len(1, 50))
    else if (op == 2)
      e = sprintf("{ \"op\": \"nibble_line\", %s, %s, %s, %s, \"tool\": %d, \"s_value\": %d }",
                  point("x"), point("y"), point("x2"), point("y2"), tool(), pick(4))
    else if (op == 3)
      e = sprintf("{ \"op\": \"nibble_circle\", %s, %s, %s, %s, \"radius\": %s, \"direction\": %d, \"tool\": %d }",
                  point("x"), point("y"), point("cx"), point("cy"), len(1, 300), pick(2) ? 1 : -1, tool())
    else if (op == 4)
      e = sprintf("{ \"op\": \"nibble_arc\", %s, %s, %s, %s, %s, %s, \"radius\": %s, \"direction\": %d, \"tool\": %d, \"index\": %d, \"angle\": %s }",
                  point("x"), point("y"), point("x2"), point("y2"), point("cx"), point("cy"),
                  len(1, 300), pick(2) ? 1 : -1, tool(), pick(2), angle())
    else if (op == 5) {
      d1 = angle()
      # Right-angled, axis-parallel or skew: each takes another road.
      k = pick(3)
      d2 = k == 0 ? sprintf("%.6f", d1 + 90.0) : (k == 1 ? angle() : "90.0")
      if (k == 2) d1 = "0.0"
      e = sprintf("{ \"op\": \"grid\", %s, %s, \"dir1\": %s, \"dir2\": %s, \"count1\": %d, \"pitch1\": %s, \"count2\": %d, \"pitch2\": %s, \"tool\": %d }",
                  point("x"), point("y"), d1, d2, 1 + pick(5), len(1, 40), 1 + pick(4), len(1, 40), tool())
    } else if (op == 6)
      e = sprintf("{ \"op\": \"bolt_circle\", %s, %s, %s, %s, %s, %s, \"radius\": %s, \"pitch_angle\": %s, \"holes\": %d, \"tool\": %d }",
                  point("x"), point("y"), point("x2"), point("y2"), point("cx"), point("cy"),
                  len(1, 200), sprintf("%.6f", rand() * 90.0 - 45.0), pick(12), tool())
    else
      e = sprintf("{ \"op\": \"move\", %s, %s }", point("x"), point("y"))
    printf "    %s%s\n", e, (i + 1 < n ? "," : "")
  }
  print "  ]"
  print "}"
}
