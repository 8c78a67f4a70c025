#!/usr/bin/python3
"""Cross-check of the program's xraylib values with xraylib's own Python module.

Run as: /usr/bin/python3 xraylib_crosscheck.py PROBE  (PROBE: korva_dispersion_probe)
f' and f'' of a few elements at a few energies, the edge of Fe near 7.112 keV in f'' of
iron and in the attenuation of an iron compound (Fe2O3), and that compound's attenuation
coefficient and density.
"""
import subprocess
import sys

import xraylib

AVOGADRO_PER_A3 = 0.602214076  # g/mol per Angstrom^3 -> g/cm^3


def probe(args):
    out = subprocess.run([sys.argv[1]] + [str(a) for a in args], check=True, capture_output=True, text=True)
    return [line.split() for line in out.stdout.splitlines()]


def close(a, b, rel=2e-6, absolute=2e-6):
    return abs(a - b) <= rel * max(abs(a), abs(b)) + absolute


def main():
    failures = []
    pairs = [(14, 8.0478), (26, 6.9), (26, 7.2), (26, 8.0478), (39, 17.0), (39, 17.1), (92, 17.0), (8, 7.1)]
    args = [v for pair in pairs for v in pair]
    for (z, e), row in zip(pairs, probe(args)):
        fp, fpp = float(row[2]), float(row[3])
        want_fp, want_fpp = xraylib.Fi(z, e), -xraylib.Fii(z, e)  # xraylib: f = f0 + f' - i f''
        if not (close(fp, want_fp, absolute=1e-5) and close(fpp, want_fpp, absolute=1e-5)):
            failures.append(f"Z={z} E={e}: f' {fp} f'' {fpp}, xraylib {want_fp} {want_fpp}")

    # The Fe K edge (7.112 keV) in f'' of iron: low below, high above.
    below, above = (float(probe([26, e])[0][3]) for e in (6.9, 7.2))
    if not (below < 0.7 and above > 3.0):
        failures.append(f"no Fe K edge in f'': {below} at 6.9 keV, {above} at 7.2 keV")

    # Fe2O3 (corundum type, 12 Fe and 18 O in a cell of 302.7 A^3): attenuation and density,
    # and the jump of the attenuation at the Fe K edge.
    cell = [26, 12, 8, 18]
    volume = 302.7
    mus = {}
    for e in (7.10, 7.13):
        row = probe(["cell", e, volume] + cell)[0]
        mu, density = float(row[2]), float(row[3])
        mass = 12 * xraylib.AtomicWeight(26) + 18 * xraylib.AtomicWeight(8)
        want_mu = (12 * xraylib.AtomicWeight(26) * xraylib.CS_Total(26, e) +
                   18 * xraylib.AtomicWeight(8) * xraylib.CS_Total(8, e)) / (AVOGADRO_PER_A3 * volume)
        want_density = mass / (AVOGADRO_PER_A3 * volume)
        if not (close(mu, want_mu, rel=1e-5) and close(density, want_density, rel=1e-5)):
            failures.append(f"Fe2O3 at {e} keV: mu {mu} density {density}, xraylib {want_mu} {want_density}")
        mus[e] = mu
    if not mus[7.13] > 4 * mus[7.10]:
        failures.append(f"no Fe K edge in the attenuation of Fe2O3: {mus}")

    for f in failures:
        print("FAIL:", f)
    print("xraylib cross-check:", "failed" if failures else "passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
