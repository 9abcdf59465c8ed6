"""orbelin-gate's JSON lines as the package writes them."""


def with_schema(line):
    """The tool's line with the schema version first, as result_json writes
    it; a line that carries it already is left as it is."""
    return line if line.startswith('{"schema":') else '{"schema":1,' + line[1:]
