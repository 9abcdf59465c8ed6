"""scripts/setup.sh as root, as a user with sudo and as a user without it,
and while another apt-get holds the package lock.

The script runs in a copy of the tree against stand-ins for dpkg-query, id,
sudo, sleep and apt-get that report every package missing and record what ran.
"""

import os
import pathlib
import shutil
import subprocess

import pytest

SETUP = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "setup.sh"
TOOLS = ("bash", "env", "grep", "mkdir", "tail", "dirname", "cat")

# apt-get fails its first $FAILING runs of `update` with $FAILURE, as apt-get
# does when another one holds the package lists' lock.
STUBS = {
    "dpkg-query": "exit 1",
    "apt-get": '''echo "apt-get $*" >> "$RAN"
if [[ " $* " == *" update "* ]] && [ "$(grep -c " update " "$RAN")" -le "${FAILING:-0}" ]; then
  echo "$FAILURE" >&2; exit 100
fi
echo "apt-get chatter"''',
    "sudo": 'echo "sudo $1" >> "$RAN"; exec "$@"',
    "sleep": 'echo "sleep $*" >> "$RAN"',
}
LOCK_HELD = "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (apt-get)"


def _setup_tree(tmp_path, uid, with_sudo):
    tree = tmp_path / "tree"
    (tree / "scripts").mkdir(parents=True)
    shutil.copy(SETUP, tree / "scripts" / "setup.sh")
    bin_dir = tmp_path / "bin"
    bin_dir.mkdir()
    for tool in TOOLS:
        (bin_dir / tool).symlink_to(shutil.which(tool))
    stubs = dict(STUBS, id=f"echo {uid}")
    if not with_sudo:
        del stubs["sudo"]
    for name, body in stubs.items():
        stub = bin_dir / name
        stub.write_text(f"#!{shutil.which('bash')}\n{body}\n")
        stub.chmod(0o755)
    return tree, bin_dir


def _run(tmp_path, uid, with_sudo, command="run", **env_vars):
    tree, bin_dir = _setup_tree(tmp_path, uid, with_sudo)
    ran = tmp_path / "ran"
    env = {"PATH": str(bin_dir), "RAN": str(ran), **env_vars}
    result = subprocess.run([str(bin_dir / "bash"), str(tree / "scripts" / "setup.sh"), command],
                            env=env, capture_output=True, text=True)
    return result, ran.read_text() if ran.exists() else "", tree


@pytest.mark.parametrize("uid, with_sudo, through_sudo", [(0, True, False), (1000, True, True)])
def test_installs_quietly_as_root_or_through_sudo(tmp_path, uid, with_sudo, through_sudo):
    result, ran, tree = _run(tmp_path, uid, with_sudo)
    assert result.returncode == 0, result.stderr
    assert result.stdout == ""
    assert result.stderr.count("\n") == 1
    assert "setup: installing cmake g++" in result.stderr
    assert ("sudo env" in ran) == through_sudo
    assert "install -y -q --no-install-recommends cmake" in ran
    assert "apt-get chatter" in (tree / "build" / "setup.log").read_text()


def test_without_sudo_names_the_packages_and_stops(tmp_path):
    result, ran, _ = _run(tmp_path, 1000, with_sudo=False)
    assert result.returncode == 1
    assert ran == ""
    assert "not root, no sudo" in result.stderr
    assert "apt-get install --no-install-recommends cmake g++ make" in result.stderr


def test_the_run_command_leaves_the_test_toolchain_out(tmp_path):
    _, ran, _ = _run(tmp_path, 0, with_sudo=False)
    assert "libopencv-imgcodecs-dev" in ran
    assert "libgtest-dev" not in ran and "valgrind" not in ran
    _, ran, _ = _run(tmp_path / "t", 0, with_sudo=False, command="test")
    assert "libopencv-imgcodecs-dev" in ran and "libgtest-dev" in ran


@pytest.mark.parametrize("failing, failure, wait, status, updates, sleeps", [
    # The lock is released while the script waits: it goes on and installs.
    ("2", LOCK_HELD, None, 0, 3, 2),
    # Held past the bound (10 s, a try every 5 s): it gives up with apt-get's words.
    ("99", LOCK_HELD, "10", 1, 3, 2),
    # Any other failure is not waited for.
    ("1", "E: You don't have enough free space in /var/cache/apt/archives/.", None, 1, 1, 0),
])
def test_waits_a_bounded_time_for_the_package_lock(tmp_path, failing, failure, wait, status, updates, sleeps):
    env = {"FAILING": failing, "FAILURE": failure}
    if wait:
        env["ORBELIN_SETUP_LOCK_WAIT"] = wait
    result, ran, _ = _run(tmp_path, 0, with_sudo=False, **env)
    assert result.returncode == status, result.stderr
    lines = ran.splitlines()
    assert sum(" update " in f"{line} " for line in lines) == updates
    assert lines.count("sleep 5") == sleeps
    installs = [line for line in lines if " install " in line]
    assert len(installs) == (status == 0)
    # dpkg's own lock is waited for by apt-get itself, with the same bound.
    assert all(f"-o DPkg::Lock::Timeout={wait or 600} " in line
               for line in lines if line.startswith("apt-get"))
    if status:
        assert failure in result.stderr
