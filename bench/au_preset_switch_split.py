#!/usr/bin/env python3
# The preset switch's split in instructions a switch, from a callgrind file of
# bench_AuPresetSwitchBench collected with --toggle-collect='*switchBenchSwitch*' and one
# benchmark filtered and run for its default time, thousands of switches (with a handful the
# call counts callgrind records around its toggle outweigh them; see the head of
# AuPresetSwitchBench.cpp):
#   whole          GenericAuModule::setCurrPreset, inclusive, over its calls
#   framework      StandardModule::setCurrPreset, plus StandardModule::getIntParam called from
#                  GenericAuModule::setCurrPreset (the preset tag read through the framework)
#   plug-in's own  the rest
# Both quotients are printed: the narrow one (StandardModule::setCurrPreset alone) and the one
# with the tag reads counted as the framework's.
#
#   python3 bench/au_preset_switch_split.py callgrind.out.<pid>
import re
import subprocess
import sys


def num(text):
    return int(text.replace(',', ''))


def main(path):
    out = subprocess.run(['callgrind_annotate', '--inclusive=yes', '--tree=calling', path],
                         capture_output=True, text=True, check=True).stdout
    lines = out.splitlines()
    block = None
    for i, line in enumerate(lines):
        # The same function can be listed under two file names (debug paths); the entry with
        # its callees below it is the one that counts.
        if re.search(r'\*  .*GenericAuModule::setCurrPreset\(', line) and \
                any('StandardModule::setCurrPreset' in x for x in lines[i + 1:i + 4]):
            whole = num(line.split()[0])
            block = lines[i + 1:i + 30]
            break
    if block is None:
        sys.exit('no GenericAuModule::setCurrPreset with its callees in ' + path)
    calls = None
    framework = tag_reads = 0
    for line in block:
        if not re.match(r'\s*[\d,]+ \(.*\)  >', line):
            break
        count = re.search(r'\(([\d,]+)x\)', line)
        if 'StandardModule::setCurrPreset' in line:
            framework = num(line.split()[0])
            calls = num(count.group(1))
        elif 'StandardModule::getIntParam' in line:
            tag_reads = num(line.split()[0])
    w = whole / calls
    a = framework / calls
    b = (framework + tag_reads) / calls
    print(f'{path}: {calls} switches, {w:.0f} instructions a switch')
    print(f'  StandardModule::setCurrPreset {a:.0f} / the rest {w - a:.0f} = {a / (w - a):.2f}x')
    print(f'  with the tag reads            {b:.0f} / the rest {w - b:.0f} = {b / (w - b):.2f}x')


if __name__ == '__main__':
    main(sys.argv[1])
