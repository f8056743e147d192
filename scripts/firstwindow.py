#!/usr/bin/env python3
"""firstwindow.py PROGRAM RUNS [HOME]: starts PROGRAM RUNS times on the current X display and prints,
per run, "first-window-ms N" (the wall time from just before the process is started to the moment
the program says its main window was first painted; QUARVEL_REPORT_SHOWN=exit makes it say so and
end) and "first-window-cpu-ms N" (the CPU time the process had used by then, which the machine's
load does not stretch). One start before them is not counted: it makes the home's settings and warms the
file cache. Every run shares HOME (a new temporary folder when not given). Exits 1 when a run
printed no moment or failed."""
import os
import subprocess
import sys
import tempfile
import time


# Only ends a start that hangs: a sanitizer build on a machine loaded several times over its cores
# took more than two minutes to show its window.
START_LIMIT_S = 400


def start_once(program, env):
    began = time.time_ns() // 1000
    run = subprocess.run([program], env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                         timeout=START_LIMIT_S, text=True)
    shown = [line.split() for line in run.stdout.splitlines() if line.startswith('quarvel shown ')]
    if run.returncode != 0 or len(shown) != 1:
        sys.stderr.write('run failed: exit %d, output %r\n' % (run.returncode, run.stdout))
        return None
    return (int(shown[0][2]) - began) / 1000.0, float(shown[0][4])


def main():
    program, runs = sys.argv[1], int(sys.argv[2])
    home = sys.argv[3] if len(sys.argv) > 3 else tempfile.mkdtemp(prefix='quarvel-home-')
    env = {k: v for k, v in os.environ.items()
           if k not in ('QT_QPA_PLATFORM', 'QUARVEL_DATA_DIR', 'QUARVEL_RESOURCES_DIR')}
    env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, 'config'), QUARVEL_REPORT_SHOWN='exit')
    # A sanitizer build's leak check fails the exit on X: its D-Bus connection keeps a buffer.
    env['ASAN_OPTIONS'] = ':'.join(filter(None, [env.get('ASAN_OPTIONS', ''), 'detect_leaks=0']))
    if start_once(program, env) is None:
        return 1
    for _ in range(runs):
        run = start_once(program, env)
        if run is None:
            return 1
        print('first-window-ms %.1f\nfirst-window-cpu-ms %.1f' % run, flush=True)
    return 0


if __name__ == '__main__':
    sys.exit(main())
