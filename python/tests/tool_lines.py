"""orbelin-gate's JSON lines as the package writes them."""

from orbelin._assessment import json_members


def with_schema(line):
    """The tool's line with the schema version first, as result_json writes
    it; a line that carries it already is left as it is."""
    return line if line.startswith('{"schema":') else '{"schema":1,' + line[1:]


def on_the_tools_members(ours, tool_line):
    """`ours`, a line result_json wrote, cut to the members the tool's line
    carries, in our order, each member's text as we wrote it: a tool built
    without the assessment's members in its lines compares on the rest, and
    one with them compares whole."""
    theirs = json_members(tool_line)
    return "{" + ",".join(f'"{key}":{text}' for key, (_, text) in json_members(ours).items()
                          if key in theirs) + "}"
