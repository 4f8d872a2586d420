# Writes a photo-like test picture as a plain-text PPM (P3) or, with grey=1, PGM (P2):
# a sky gradient, a sun with a soft edge, rolling hills, a striped patch that gives the
# coder fine detail, and a little deterministic grain. Colours stay well inside the
# range so that the decoded samples seldom need clamping.
# With plain=1 the striped patch is left out and the grain is finer.
#   awk -v w=WIDTH -v h=HEIGHT [-v grey=1] [-v seed=N] [-v plain=1] -f scripts/make-scene.awk > out.ppm
function clamp(v) {
    v = int(v + 0.5)
    return v < 0 ? 0 : (v > 255 ? 255 : v)
}
function frac(v) { return v - int(v) - (v < int(v) ? -1 : 0) }
function grain(x, y) {
    # Cheap hash noise in -1..1, the same on every awk.
    return 2 * frac(sin(x * 12.9898 + y * 78.233 + seed) * 43758.5453) - 1
}
BEGIN {
    if (w < 1 || h < 1) {
        print "make-scene.awk: give -v w=WIDTH -v h=HEIGHT" > "/dev/stderr"
        exit 2
    }
    seed += 0
    pi2 = 6.283185307
    print (grey ? "P2" : "P3")
    print w, h
    print 255
    sx = w * 0.72; sy = h * 0.26
    sr = (w < h ? w : h) * 0.14 + 0.5
    for (y = 0; y < h; y++) {
        line = ""
        fy = (h > 1) ? y / (h - 1) : 0
        for (x = 0; x < w; x++) {
            fx = (w > 1) ? x / (w - 1) : 0
            horizon = 0.58 + 0.07 * sin(fx * pi2 * 1.3 + seed) + 0.03 * sin(fx * pi2 * 4.1)
            if (fy < horizon) {
                t = fy / horizon
                r = 80 + 110 * t; g = 115 + 70 * t; b = 185 - 30 * t
                dx = x - sx; dy = y - sy
                d = sqrt(dx * dx + dy * dy)
                if (d < sr + 3) {
                    k = (d <= sr) ? 1 : (sr + 3 - d) / 3
                    r = r + (225 - r) * k; g = g + (195 - g) * k; b = b + (120 - b) * k
                }
            } else {
                t = (fy - horizon) / (1 - horizon + 0.0001)
                r = 70 + 40 * t; g = 125 - 45 * t; b = 65 + 10 * t
                if (!plain && fx > 0.1 && fx < 0.32 && fy > 0.66 && fy < 0.88) {
                    s = (int(x / 3) + int(y / 5)) % 2 ? 30 : -30
                    r += s; g += s; b += s
                }
            }
            n = (plain ? 2 : 6) * grain(x, y)
            r += n; g += n; b += n
            if (grey)
                line = line " " clamp(0.299 * r + 0.587 * g + 0.114 * b)
            else
                line = line " " clamp(r) " " clamp(g) " " clamp(b)
        }
        print substr(line, 2)
    }
}
