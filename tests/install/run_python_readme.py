"""Runs the first Python example of a README as written, then prints where
the orbelin package, the library and its assessment companion it loaded
came from.

usage: run_python_readme.py README.md"""
import re
import sys

with open(sys.argv[1]) as f:
    example = re.search(r"```python\n(.*?)```", f.read(), re.S).group(1)
scope = {}
exec(compile(example, sys.argv[1], "exec"), scope)
orbelin = scope["orbelin"]
print(orbelin.__file__)
print(orbelin.load_library()._name)
print(orbelin.load_assess_library()._name)
