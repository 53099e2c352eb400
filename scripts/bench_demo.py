#!/usr/bin/env python3
"""Frame time of the demo area and its load time, measured as the program runs them offscreen.

    scripts/bench_demo.py [--build build] [--frames 300] [--cores 2] [--repeat N] [--load-only [--runs 5]]

For 640 x 480 and 1024 x 768, on the processor path (r.tnl 0) and the hardware path (r.tnl 1),
the program loads the demo area in a fresh copy of build/demo and holds the view at three fixed
spots (outdoors by the crate stack, in the hall, on the lake shore) for --frames frames each,
then quits. With d.showstats and d.logstats the program writes every frame's times ("frame
stats:") and the load's phase times ("load phase:", "load bandwidth:") to render.log; this
script reads them back and prints per spot the frame time (mean, median, 95th percentile, frames
per second) and where it goes: the engine's timed phases, then the frame split between the
engine's own code ("engine": the frame's time outside the graphics driver) and the main thread's
time inside the driver ("driver": draws, uploads, and the present, which waits for the
rasteriser), beside the processor time of the main thread and of the program's other threads
(llvmpipe's rasteriser threads, the sound mixer) and the draw calls made; then the load's phases
beside a memset and a memcpy of as many bytes as the load allocated. --cores N runs the program
on the first N processors only (taskset). --repeat N (N > 1) runs the two paths in turn N times
at each size and prints per spot each path's frame rate over the runs, their median and the
medians of the frame's split, to compare the paths on a loaded machine. --load-only skips the
frame times: it loads the area --runs times (640 x 480, processor path) and prints each load
phase's median and range over the runs."""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

SPOTS = [
    ('outdoors by the crate stack', 131952, 520, 129800, 3.14159),
    ('in the hall', 131584, 520, 131584, 3.14159),
    ('on the lake shore', 128256, 420, 138496, 0.0),
]
SIZES = [(640, 480), (1024, 768)]
PATHS = [('processor', 'r.tnl 0\nr.tnlmodels 0\n'), ('hardware', 'r.tnl 1\nr.tnlmodels 1\nr.fx 1\n')]


# Frames run before the first spot's move: the area's own start places the player in its first
# frames, which would undo a move made on the very first frame (the first spot would then be
# measured at the start point).
SETTLE_FRAMES = 10


def bench_script(frames):
    """The procedure that replaces the tour: each spot's first frame moves the player there."""
    lines = ['', 'procedure bench_step', '{', 'bench_frame = bench_frame + 1']
    for i, (_, x, y, z, alpha) in enumerate(SPOTS):
        lines += [f'if (bench_frame = {SETTLE_FRAMES + i * frames + 1})', '{', f'command "pl_pos_x {x}"',
                  f'command "pl_pos_y {y}"', f'command "pl_pos_z {z}"', f'command "pl_alpha {alpha}"', '}']
    lines += [f'if (bench_frame = {SETTLE_FRAMES + len(SPOTS) * frames + 1})', '{', 'command "quit"', '}',
              'command "pre_command call bench_step"', '}', '']
    return '\n'.join(lines)


def run_once(build, width, height, path_settings, frames, cores):
    tree = tempfile.mkdtemp(prefix='kestro_bench_demo_')
    try:
        shutil.copytree(os.path.join(build, 'demo'), tree, dirs_exist_ok=True)
        for name in ('render.log', 'errors.log', 'demo.log'):
            if os.path.exists(os.path.join(tree, name)):
                os.remove(os.path.join(tree, name))
        init = os.path.join(tree, 'data/scripts/init.cfg')
        text = open(init).read().replace('@v.sx 1024', f'@v.sx {width}').replace('@v.sy 768', f'@v.sy {height}')
        open(init, 'w').write(text)
        with open(os.path.join(tree, 'autoexec.cfg'), 'a') as f:
            f.write('\n' + path_settings + 'd.showstats 1\nd.logstats 1\n')
        scripts = os.path.join(tree, 'data/areas/demo/scripts')
        with open(os.path.join(scripts, 'vars.cfg'), 'a') as f:
            f.write('\nfloat bench_frame\n')
        with open(os.path.join(scripts, 'demo.cfg'), 'a') as f:
            f.write(bench_script(frames))
        with open(os.path.join(scripts, 'startup.cfg'), 'w') as f:
            f.write('pre_command call bench_step\n')
        env = dict(os.environ, SDL_VIDEODRIVER='offscreen', ALSOFT_DRIVERS='null', TMPDIR=tree)
        command = [os.path.abspath(os.path.join(build, 'bin/kestrovar')), '-map', 'demo']
        if cores:
            command = ['taskset', '-c', f'0-{cores - 1}'] + command
        subprocess.run(command, cwd=tree, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=1800, check=False)
        return open(os.path.join(tree, 'render.log'), errors='replace').read()
    finally:
        shutil.rmtree(tree, ignore_errors=True)


def frame_rows(log):
    """Per spot, the frames' stats as dicts, split where the script moves the player."""
    spots, current = [], None
    for line in log.splitlines():
        if 'EXECUTE: pl_pos_x' in line:
            current = []
            spots.append(current)
        elif 'frame stats:' in line and current is not None:
            words = line.split('frame stats:')[1].split()
            current.append({words[i]: float(words[i + 1]) for i in range(0, len(words) - 1, 2)})
    return spots


def report_frames(rows):
    times = [r['dt'] for r in rows[1:]]  # the move's own frame is left out
    if not times:
        return '  no frames'
    mean = statistics.fmean(times)
    p95 = sorted(times)[int(len(times) * 0.95) - 1]
    line = (f'  {len(times)} frames: mean {mean:.2f} ms, median {statistics.median(times):.2f} ms, '
            f'p95 {p95:.2f} ms, {1000.0 / mean:.1f} frames/s\n   ')
    for key in ('processing', 'gfx', 'render', 'sectors', 'models', 'characters', 'shadows', 'gfx_render', 'fur'):
        line += f' {key} {statistics.fmean(r.get(key, 0.0) for r in rows[1:]):.2f}'
    line += ' (ms a frame)'
    if 'driver' in rows[-1]:
        mean_of = lambda key: statistics.fmean(r.get(key, 0.0) for r in rows[1:])
        line += (f'\n    engine {mean_of("engine"):.2f} ms, driver {mean_of("driver"):.2f} ms '
                 f'(main thread, a frame); processor time: main thread {mean_of("main_cpu"):.2f} ms, '
                 f'other threads {mean_of("workers"):.2f} ms; {mean_of("draws"):.0f} draw calls')
    return line


def load_lines(log):
    """The load's "load phase:" and "load bandwidth:" lines, each without its time stamp."""
    return [re.sub(r'^\s*\d+:\d+\.\d+\s+', '', line) for line in log.splitlines()
            if 'load phase:' in line or 'load bandwidth:' in line]


def report_loads(logs):
    """Per load phase (and bandwidth figure), the median and range over the runs."""
    figures, faults = {}, {}
    for log in logs:
        for line in load_lines(log):
            kind, rest = line.split(':', 1)
            # A phase's name may hold commas; the bandwidth line lists several figures.
            parts = [rest] if kind == 'load phase' else rest.split(',')
            for part in parts:
                found = re.match(r'\s*(.*?) ([0-9]+\.[0-9]+)', part)
                if found:
                    figures.setdefault(found.group(1), []).append(float(found.group(2)))
                    counted = re.search(r'(\d+) page faults', part)
                    if counted:
                        faults.setdefault(found.group(1), []).append(int(counted.group(1)))
    for label, values in figures.items():
        line = f'  {label}: median {statistics.median(values):.3f} (min {min(values):.3f}, max {max(values):.3f})'
        if label in faults:
            line += f', {statistics.median(faults[label]):.0f} page faults'
        print(line)
    sizes = {found.group(1) for log in logs for line in load_lines(log)
             for found in [re.search(r'load bandwidth: (\d+) bytes', line)] if found}
    print(f'  bytes the yardstick copies: {", ".join(sorted(sizes))}')


def compare_paths(args):
    """--repeat N: per size, the two paths run in turn N times, so that a shared machine's
    changing load falls on both alike; per spot and path the frames per second of each run
    (frames over their summed time) and their median, then the medians of the frame's split."""
    for width, height in SIZES:
        runs = {name: [] for name, _ in PATHS}
        for _ in range(args.repeat):
            for name, settings in PATHS:
                runs[name].append(frame_rows(run_once(args.build, width, height, settings, args.frames, args.cores)))
        print(f'{width}x{height}, {args.repeat} runs of each path in turn')
        for i, (label, *_) in enumerate(SPOTS):
            print(f' {label}:')
            for name, _ in PATHS:
                per_run = [spots[i][1:] for spots in runs[name] if len(spots) > i and len(spots[i]) > 1]
                if not per_run:
                    print(f'  {name}: no frames')
                    continue
                fps = [1000.0 * len(rows) / sum(r['dt'] for r in rows) for rows in per_run]
                line = (f'  {name:9s} {statistics.median(fps):6.1f} frames/s (runs: '
                        f'{", ".join(f"{f:.1f}" for f in fps)})')
                if 'driver' in per_run[0][0]:
                    split = {key: statistics.median(statistics.fmean(r.get(key, 0.0) for r in rows)
                                                    for rows in per_run)
                             for key in ('engine', 'driver', 'main_cpu', 'workers')}
                    line += (f'; engine {split["engine"]:.2f} ms, driver {split["driver"]:.2f} ms; processor '
                             f'time: main thread {split["main_cpu"]:.2f} ms, other threads {split["workers"]:.2f} ms '
                             f'a frame')
                print(line)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--build', default='build')
    parser.add_argument('--frames', type=int, default=300)
    parser.add_argument('--cores', type=int, default=0)
    parser.add_argument('--load-only', action='store_true')
    parser.add_argument('--runs', type=int, default=5)
    parser.add_argument('--repeat', type=int, default=1)
    args = parser.parse_args()
    if not os.path.exists(os.path.join(args.build, 'bin/kestrovar')):
        sys.exit(f'bench_demo: no program in {args.build}/bin (build it first)')
    if args.load_only:
        width, height = SIZES[0]
        logs = [run_once(args.build, width, height, PATHS[0][1], 1, args.cores) for _ in range(args.runs)]
        print(f'area load, {args.runs} runs:')
        report_loads(logs)
        return 0
    if args.repeat > 1:
        compare_paths(args)
        return 0
    for width, height in SIZES:
        for name, settings in PATHS:
            log = run_once(args.build, width, height, settings, args.frames, args.cores)
            print(f'{width}x{height}, {name} path')
            spots = frame_rows(log)
            for (label, *_), rows in zip(SPOTS, spots):
                print(f' {label}:')
                print(report_frames(rows))
            if len(spots) < len(SPOTS):
                print('  (the program ended early; see its render.log)')
            if (width, height) == SIZES[0] and name == PATHS[0][0]:
                print(' area load:')
                for line in load_lines(log):
                    print('  ' + line)
    return 0


if __name__ == '__main__':
    sys.exit(main())
