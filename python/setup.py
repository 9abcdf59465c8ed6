"""The wheel carries a shared library, so it is for this platform; the
package itself is pure Python and runs on any Python 3."""
from setuptools import setup
from wheel.bdist_wheel import bdist_wheel, get_platform


class PlatformWheel(bdist_wheel):
    def get_tag(self):
        return "py3", "none", get_platform(None)


setup(cmdclass={"bdist_wheel": PlatformWheel})
